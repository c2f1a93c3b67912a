// The relation table and its operations: binding, filters, product, union,
// and the entry points of sorting, de-duplication, the selection of equal
// names and the join, which call down to the machinery (gepezet/).
#include "tabla/tabla.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>

#include "alap/szalak.h"
#include "gepezet/azonos_nevek.h"
#include "gepezet/kapcsolas.h"
#include "gepezet/rendezes.h"
#include "gepezet/sor_index.h"
#include "gepezet/szeletek.h"
#include "text_split/text_split.h"

namespace {

std::shared_ptr<OszlopAdat> UresOszlop(std::size_t sorok) {
  return std::make_shared<OszlopAdat>(sorok);
}

// A + B for row counts, refusing results that would not fit the counts.
std::size_t SorOsszeg(std::size_t a, std::size_t b) {
  if (a > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() - 1) - b)
    throw std::bad_alloc();
  return a + b;
}

}  // namespace

Tabla::Tabla(Oszlopok oszlopok)
    : cella(std::move(oszlopok.cella)), sor_szam(oszlopok.sor_szam), oszlop_szam(oszlopok.oszlop_szam) {}

Tabla& Tabla::operator=(const Tabla& forras) {
  if (this == &forras) return *this;
  cella = forras.cella;
  sor_szam = forras.sor_szam;
  oszlop_szam = forras.oszlop_szam;
  return *this;
}

Tabla& Tabla::operator=(Tabla&& forras) noexcept {
  if (this == &forras) return *this;
  cella = std::move(forras.cella);
  sor_szam = forras.sor_szam;
  oszlop_szam = forras.oszlop_szam;
  return *this;
}

void Tabla::OszlopHozzaad(Cella nev_cella, std::shared_ptr<OszlopAdat> adat) {
  assert(adat && adat->size() == AdatSorok());
  cella.push_back(Oszlop{nev_cella, std::move(adat)});
  ++oszlop_szam;
}

int Tabla::OszlopKeres(std::string_view nev_szoveg) const {
  for (int k = 0; k < oszlop_szam; ++k)
    if (cella[k].nev.Szoveg() == nev_szoveg) return k;
  return -1;
}

std::string Tabla::Szovegkent() const {
  std::string ki(nev);
  ki += '(';
  for (int k = 0; k < oszlop_szam; ++k) {
    if (k > 0) ki += ',';
    const Cella c = FejCella(*this, k);
    ki += c.Szoveg();
  }
  ki += ")\n";
  for (std::int64_t s = 1; s < sor_szam; ++s) {
    for (int k = 0; k < oszlop_szam; ++k) {
      if (k > 0) ki += ',';
      const Cella c = Ertek(s, k);
      ki += c.Szoveg();
    }
    ki += '\n';
  }
  return ki;
}

void Tabla::Kiir() const {
  const std::string szoveg = Szovegkent();
  std::size_t eleje = 0;
  while (eleje < szoveg.size()) {
    const std::size_t vege = szoveg.find('\n', eleje) + 1;
    std::fwrite(szoveg.data() + eleje, 1, vege - eleje, stdout);
    std::fflush(stdout);
    eleje = vege;
  }
}

namespace {

// Applies `atalakit` to the data of every column, once per distinct data
// block: columns that shared their data before share the result.
template <class Fn>
void OszlopokatAtalakit(std::vector<Oszlop>& oszlopok, Fn atalakit) {
  std::vector<std::pair<OszlopAdat*, std::shared_ptr<OszlopAdat>>> kesz;
  for (Oszlop& o : oszlopok) {
    OszlopAdat* regi = o.adat.get();
    auto talalt = std::find_if(kesz.begin(), kesz.end(), [&](const auto& p) { return p.first == regi; });
    if (talalt != kesz.end()) {
      o.adat = talalt->second;
    } else {
      atalakit(o.adat);
      kesz.emplace_back(regi, o.adat);
    }
  }
}

}  // namespace

void Tabla::AdatSorokatTart(const SorLista& marado) {
  if (marado.size() == AdatSorok()) return;
  OszlopokatAtalakit(cella, [&](std::shared_ptr<OszlopAdat>& adat) {
    // A column kept by others is copied; so is one that would keep less
    // than half its room: compacting in place keeps all of it allocated,
    // and a filtered rule result may wait long to be merged.
    if (adat.use_count() > 1 || marado.size() < adat->capacity() / 2) {
      adat = Gyujt(*adat, marado);
      return;
    }
    // Sole owner: compact in place; the kept rows only move forward.
    OszlopAdat& sajat = *adat;
    for (std::size_t i = 0; i < marado.size(); ++i) sajat[i] = sajat[marado[i]];
    sajat.resize(marado.size());
  });
  sor_szam = 1 + static_cast<std::int64_t>(marado.size());
}

void Tabla::AdatSorokatRendez(const SorLista& sorrend) {
  // Column by column, each gathered in slices side by side.
  OszlopokatAtalakit(cella, [&](std::shared_ptr<OszlopAdat>& adat) { adat = Gyujt(*adat, sorrend); });
}

void Tabla::Szures_szabaly(std::string atom) {
  const std::vector<std::string> tagok = AtomTagok(std::move(atom));
  std::vector<int> konstansok;
  for (int k = 0; k < static_cast<int>(tagok.size()); ++k)
    if (KotesKonstans_e(tagok[k])) konstansok.push_back(k);
  Kot(tagok, konstansok);
}

void Tabla::Kot(const std::vector<std::string>& tagok, const std::vector<int>& konstansok, SorLista* tartott) {
  const int n = static_cast<int>(tagok.size());

  // Columns from the old width on get empty cells; columns from n on go.
  const std::size_t adat_sorok = AdatSorok();
  cella.resize(n);
  for (int k = oszlop_szam; k < n; ++k) cella[k].adat = UresOszlop(adat_sorok);
  oszlop_szam = n;
  for (int k = 0; k < n; ++k) cella[k].nev = SzovegTar::Felvesz(tagok[k]);
  if (sor_szam == 0 || konstansok.empty()) {
    if (tartott != nullptr) {
      tartott->clear();
      for (std::size_t s = 0; s < adat_sorok; ++s) tartott->push_back(static_cast<Sorszam>(s));
    }
    return;
  }

  ListazhatoSorok(*this);
  std::vector<std::pair<const Cella*, Cella>> feltetelek;  // a column's data, the constant
  for (int k : konstansok) feltetelek.emplace_back(cella[k].adat->data(), cella[k].nev);
  SorLista marado = SorokAhol(adat_sorok, [&](std::size_t s) {
    for (const auto& [adat, konstans] : feltetelek)
      if (adat[s] != konstans) return false;
    return true;
  });
  if (tartott != nullptr) *tartott = marado;
  AdatSorokatTart(marado);
}

void Tabla::Szures(std::string atom) {
  std::string bal, op, jobb;
  OperatortKi(std::move(atom), bal, op, jobb);
  if (op.empty()) return;
  Szur(bal, op[0], jobb, SzamSzerint_e(jobb), Szamertek(jobb));
}

void Tabla::Szur(std::string_view bal, char muvelet, std::string_view jobb, bool numerikus, std::int32_t jobb_szam) {
  if (sor_szam == 0) return;
  std::vector<int> vizsgalt;
  for (int k = 0; k < oszlop_szam; ++k)
    if (cella[k].nev.Szoveg() == bal) vizsgalt.push_back(k);
  if (vizsgalt.empty()) return;

  // The number a cell stands for in a numeric comparison.
  auto szam = [](Cella c) {
    std::int32_t v;
    if (!c.RovidSzam(v)) v = Szamertek(c.Szoveg());
    return v;
  };
  auto atmegy = [&](Cella c) {
    int eredmeny;
    if (numerikus) {
      const std::int32_t v = szam(c);
      eredmeny = v < jobb_szam ? -1 : (v > jobb_szam ? 1 : 0);
    } else {
      eredmeny = SzovegHasonlit(c.Szoveg(), jobb);
    }
    switch (muvelet) {
      case '<': return eredmeny < 0;
      case '>': return eredmeny > 0;
      default: return eredmeny == 0;
    }
  };

  std::vector<const Cella*> adatok;
  for (int k : vizsgalt) adatok.push_back(cella[k].adat->data());
  const std::size_t n = ListazhatoSorok(*this);
  SorLista marado;
  if (numerikus && adatok.size() == 1) {
    // The usual filter, one column against a number: a loop of its own for
    // each comparison, its operands held by value.
    const Cella* a = adatok[0];
    const std::int32_t h = jobb_szam;
    auto szur = [&](auto hasonlit) {
      return SorokAhol(n, [a, h, szam, hasonlit](std::size_t s) { return hasonlit(szam(a[s]), h); });
    };
    if (muvelet == '<') marado = szur(std::less<>());
    else if (muvelet == '>') marado = szur(std::greater<>());
    else marado = szur(std::equal_to<>());
  } else {
    marado = SorokAhol(n, [&](std::size_t s) {
      for (const Cella* a : adatok)
        if (!atmegy(a[s])) return false;
      return true;
    });
  }
  AdatSorokatTart(marado);
}

void Tabla::Rosszat_ki() {
  if (sor_szam == 0) return;
  const SorValasztek egyezo = EgyezoSorok(Nezet());
  if (!egyezo.mind) AdatSorokatTart(egyezo.lista);
}

Tabla Tabla::Osszeszoroz(const Tabla& elso, const Tabla& masodik) const {
  const std::size_t a = elso.AdatSorok(), b = masodik.AdatSorok();
  if (b != 0 && a > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() - 1) / b)
    throw std::bad_alloc();
  const std::size_t n = a * b;
  Tabla eredmeny;
  eredmeny.sor_szam = 1 + static_cast<std::int64_t>(n);
  for (int k = 0; k < elso.oszlop_szam; ++k) {
    auto adat = FoglaltOszlop(n);
    if (n > 0) {
      const OszlopAdat& forras = *elso.cella[k].adat;
      for (std::size_t i = 0; i < a; ++i) adat->insert(adat->end(), b, forras[i]);
    }
    eredmeny.OszlopHozzaad(FejCella(elso, k), std::move(adat));
  }
  for (int k = 0; k < masodik.oszlop_szam; ++k) {
    auto adat = FoglaltOszlop(n);
    if (n > 0) {
      const OszlopAdat& forras = *masodik.cella[k].adat;
      for (std::size_t i = 0; i < a; ++i) adat->insert(adat->end(), forras.begin(), forras.end());
    }
    eredmeny.OszlopHozzaad(FejCella(masodik, k), std::move(adat));
  }
  return eredmeny;
}

Tabla Tabla::Osszekapcsol(const Tabla& masik) const { return TobbKapcsol({this, &masik}, {}); }

Tabla Tabla::operator+(const Tabla& jobb) const {
  const std::size_t b = jobb.AdatSorok(), a = AdatSorok();
  const std::size_t n = SorOsszeg(a, b);
  Tabla eredmeny;
  eredmeny.sor_szam = 1 + static_cast<std::int64_t>(n);
  for (int k = 0; k < jobb.oszlop_szam; ++k) {
    std::shared_ptr<OszlopAdat> adat;
    if (a == 0 && b > 0) {
      adat = jobb.cella[k].adat;  // nothing to append: share
    } else if (b == 0 && k < oszlop_szam) {
      adat = cella[k].adat;
    } else {
      adat = std::make_shared<OszlopAdat>(n);
      if (b > 0) std::copy(jobb.cella[k].adat->begin(), jobb.cella[k].adat->end(), adat->begin());
      if (k < oszlop_szam && a > 0)
        std::copy(cella[k].adat->begin(), cella[k].adat->end(), adat->begin() + b);
    }
    eredmeny.OszlopHozzaad(FejCella(jobb, k), std::move(adat));
  }
  return eredmeny;
}

Tabla Tabla::Unio(const std::vector<const Tabla*>& jobbak) const {
  if (jobbak.empty()) {
    Tabla masolat;
    masolat = *this;
    return masolat;
  }
  // Sources from the newest on: each keeps the columns below the smallest
  // width among itself and every later operand; the others are empty.
  struct Forras {
    const Tabla* t;
    int megmarad;
  };
  std::vector<Forras> forrasok;
  int legkisebb = jobbak.back()->oszlop_szam;
  std::size_t n = 0;
  for (std::size_t i = jobbak.size(); i-- > 0;) {
    legkisebb = std::min(legkisebb, jobbak[i]->oszlop_szam);
    forrasok.push_back({jobbak[i], legkisebb});
    n = SorOsszeg(n, jobbak[i]->AdatSorok());
  }
  forrasok.push_back({this, std::min(legkisebb, oszlop_szam)});
  n = SorOsszeg(n, AdatSorok());

  const Tabla& utolso = *jobbak.back();
  Tabla eredmeny;
  eredmeny.sor_szam = 1 + static_cast<std::int64_t>(n);
  // Every slice of every column's part from every source is a piece of its
  // own, copied side by side into columns left unwritten until then: the
  // threads share the work however few columns and sources there are.
  std::vector<std::shared_ptr<OszlopAdat>> oszlopok;
  for (int k = 0; k < utolso.oszlop_szam; ++k) oszlopok.push_back(NyersOszlop(n));
  struct Darab {
    int k;
    std::size_t j, eleje, veg, hol;  // rows [eleje, veg) of source j, to row hol on
  };
  std::vector<Darab> darabok;
  for (int k = 0; k < utolso.oszlop_szam; ++k) {
    std::size_t hol = 0;  // where source j's rows start
    for (std::size_t j = 0; j < forrasok.size(); ++j) {
      const Szeletek szeletek(forrasok[j].t->AdatSorok());
      for (std::size_t sz = 0; sz < szeletek.db; ++sz)
        darabok.push_back({k, j, szeletek.Eleje(sz), szeletek.Eleje(sz + 1), hol + szeletek.Eleje(sz)});
      hol += szeletek.n;
    }
  }
  MunkakFuttat(darabok.size(), [&](std::size_t i) {
    const Darab& d = darabok[i];
    Cella* cel = oszlopok[d.k]->data() + d.hol;
    const Forras& f = forrasok[d.j];
    if (d.k < f.megmarad) {
      const Cella* be = f.t->cella[d.k].adat->data();
      std::copy(be + d.eleje, be + d.veg, cel);
    } else {
      std::fill(cel, cel + (d.veg - d.eleje), Cella());
    }
  });
  for (int k = 0; k < utolso.oszlop_szam; ++k) eredmeny.OszlopHozzaad(FejCella(utolso, k), std::move(oszlopok[k]));
  return eredmeny;
}

void Tabla::Rendez() {
  if (AdatSorok() < 2 || oszlop_szam == 0) return;
  const SorLista sorrend = KulcsSorrend(Nezet());
  bool valtozott = false;
  for (std::size_t i = 0; i < sorrend.size() && !valtozott; ++i) valtozott = sorrend[i] != i;
  if (valtozott) AdatSorokatRendez(sorrend);
}

void Tabla::Normalizal() {
  if (AdatSorok() < 2 || oszlop_szam == 0) {
    Redukal();
    return;
  }
  const SorLista sorrend = NormalizaltSorrend(Nezet());
  bool valtozott = sorrend.size() != AdatSorok();
  for (std::size_t i = 0; i < sorrend.size() && !valtozott; ++i) valtozott = sorrend[i] != i;
  if (!valtozott) return;
  AdatSorokatRendez(sorrend);
  sor_szam = 1 + static_cast<std::int64_t>(sorrend.size());
}

void Tabla::SorokatElenged() {
  for (Oszlop& o : cella) o.adat = std::make_shared<OszlopAdat>();
  sor_szam = 1;
}

void Tabla::Redukal() {
  if (AdatSorok() < 2) return;
  if (oszlop_szam == 0) {  // every two rows are equal: the last one stays
    sor_szam = 2;
    return;
  }
  AdatSorokatTart(RedukaltSorok(Nezet()));
}

Tabla TobbKapcsol(const std::vector<const Tabla*>& tablak,
                  const std::vector<std::pair<std::string, std::string>>& egyenlo_nevek,
                  KapcsolasTerv* terv, const std::vector<int>* kenyszer,
                  const std::unordered_set<std::string_view>* elhagy) {
  std::vector<OszlopNezet> nezetek;
  nezetek.reserve(tablak.size());
  for (const Tabla* t : tablak) nezetek.push_back(t->Nezet());
  return Tabla(OszlopokKapcsol(nezetek, egyenlo_nevek, terv, kenyszer, elhagy));
}
