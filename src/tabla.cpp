// The relation table and its operations: binding, filters, product, join,
// union, sort and de-duplication.
#include "tabla.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <limits>
#include <new>

#include "text_split.h"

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

// Column `k` of `t` as the product and the union see it: a table that was
// never filled has a header of empty names and no data.
Cella FejCella(const Tabla& t, int k) { return t.sor_szam > 0 ? t.cella[k].nev : Cella(); }

// Open-addressing hash index over row numbers, for de-duplication and joins.
// Slots hold row + 1 (0 = free); the caller supplies hashes and equality.
class SorIndex {
 public:
  explicit SorIndex(std::size_t elemek) {
    std::size_t meret = 16;
    while (meret < elemek * 2) meret *= 2;
    helyek_.assign(meret, 0);
    maszk_ = meret - 1;
  }
  // The row stored for an equal key, or inserts `sor` and returns it.
  template <class Egyenlo>
  std::size_t KeresVagyBeszur(std::uint64_t hash, std::size_t sor, Egyenlo egyenlo) {
    for (std::size_t i = hash & maszk_;; i = (i + 1) & maszk_) {
      if (helyek_[i] == 0) {
        helyek_[i] = sor + 1;
        return sor;
      }
      if (egyenlo(helyek_[i] - 1)) return helyek_[i] - 1;
    }
  }
  // The row stored for an equal key, or SIZE_MAX.
  template <class Egyenlo>
  std::size_t Keres(std::uint64_t hash, Egyenlo egyenlo) const {
    for (std::size_t i = hash & maszk_;; i = (i + 1) & maszk_) {
      if (helyek_[i] == 0) return std::numeric_limits<std::size_t>::max();
      if (egyenlo(helyek_[i] - 1)) return helyek_[i] - 1;
    }
  }

 private:
  std::vector<std::size_t> helyek_;
  std::size_t maszk_;
};

inline std::uint64_t HashKombinal(std::uint64_t h, std::uint64_t cella_hash) {
  return (h ^ cella_hash) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
}

// The pairs of equally named columns (i < j) of a header.
std::vector<std::pair<int, int>> AzonosNevuParok(const Tabla& t) {
  std::vector<std::pair<int, int>> parok;
  for (int i = 0; i < t.oszlop_szam; ++i)
    for (int j = i + 1; j < t.oszlop_szam; ++j)
      if (t.cella[i].nev == t.cella[j].nev) parok.emplace_back(i, j);
  return parok;
}

// Data rows (0-based) of `t` whose equally named columns agree.
std::vector<std::size_t> EgyezoSorok(const Tabla& t) {
  const auto parok = AzonosNevuParok(t);
  std::vector<std::size_t> sorok;
  const std::size_t n = t.AdatSorok();
  sorok.reserve(n);
  for (std::size_t s = 0; s < n; ++s) {
    bool jo = true;
    for (const auto& [i, j] : parok) {
      if ((*t.cella[i].adat)[s] != (*t.cella[j].adat)[s]) {
        jo = false;
        break;
      }
    }
    if (jo) sorok.push_back(s);
  }
  return sorok;
}

std::shared_ptr<OszlopAdat> Gyujt(const OszlopAdat& forras,
                                  const std::vector<std::size_t>& sorok) {
  auto uj = std::make_shared<OszlopAdat>(sorok.size());
  Cella* cel = uj->data();
  for (std::size_t i = 0; i < sorok.size(); ++i) cel[i] = forras[sorok[i]];
  return uj;
}

}  // namespace

OszlopAdat& Oszlop::Sajat() {
  if (adat.use_count() > 1) adat = std::make_shared<OszlopAdat>(*adat);
  return *adat;
}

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
    ki += FejCella(*this, k).Szoveg();
  }
  ki += ")\n";
  for (std::int64_t s = 1; s < sor_szam; ++s) {
    for (int k = 0; k < oszlop_szam; ++k) {
      if (k > 0) ki += ',';
      ki += Ertek(s, k).Szoveg();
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

void Tabla::AdatSorokatTart(const std::vector<std::size_t>& marado) {
  if (marado.size() == AdatSorok()) return;
  for (Oszlop& o : cella) {
    if (o.adat.use_count() > 1) {
      o.adat = Gyujt(*o.adat, marado);
      continue;
    }
    // Sole owner: compact in place; the kept rows only move forward.
    OszlopAdat& adat = *o.adat;
    for (std::size_t i = 0; i < marado.size(); ++i) adat[i] = adat[marado[i]];
    adat.resize(marado.size());
  }
  sor_szam = 1 + static_cast<std::int64_t>(marado.size());
}

void Tabla::AdatSorokatRendez(const std::vector<std::size_t>& sorrend) {
  for (Oszlop& o : cella) o.adat = Gyujt(*o.adat, sorrend);
}

void Tabla::Szures_szabaly(std::string atom) {
  std::string tag;
  Szetvag(atom, tag);  // the relation name
  std::vector<std::string> tagok;
  for (;;) {
    Szetvag(atom, tag);
    if (tag.empty()) break;
    tagok.push_back(tag);
  }
  const int n = static_cast<int>(tagok.size());

  // Columns from the old width on get empty cells; columns from n on go.
  const std::size_t adat_sorok = AdatSorok();
  cella.resize(n);
  for (int k = oszlop_szam; k < n; ++k) cella[k].adat = UresOszlop(adat_sorok);
  oszlop_szam = n;

  std::vector<int> konstansok;
  for (int k = 0; k < n; ++k) {
    cella[k].nev = SzovegTar::Felvesz(tagok[k]);
    const std::string& t = tagok[k];
    if (t[0] == '\'' || Szamertek(t) > 0 || t == "0") konstansok.push_back(k);
  }
  if (sor_szam == 0 || konstansok.empty()) return;

  std::vector<std::size_t> marado;
  marado.reserve(adat_sorok);
  for (std::size_t s = 0; s < adat_sorok; ++s) {
    bool jo = true;
    for (int k : konstansok) {
      if ((*cella[k].adat)[s] != cella[k].nev) {
        jo = false;
        break;
      }
    }
    if (jo) marado.push_back(s);
  }
  AdatSorokatTart(marado);
}

void Tabla::Szures(std::string atom) {
  std::string bal, op, jobb;
  OperatortKi(std::move(atom), bal, op, jobb);
  if (op.empty() || sor_szam == 0) return;

  std::vector<int> vizsgalt;
  for (int k = 0; k < oszlop_szam; ++k)
    if (cella[k].nev.Szoveg() == bal) vizsgalt.push_back(k);
  if (vizsgalt.empty()) return;

  const bool numerikus = (jobb.empty() || jobb[0] != '\'') && Szam_e(jobb);
  const std::int32_t jobb_szam = Szamertek(jobb);
  const char muvelet = op[0];
  auto atmegy = [&](Cella c) {
    int eredmeny;
    if (numerikus) {
      const std::int32_t v = Szamertek(c.Szoveg());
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

  const std::size_t n = AdatSorok();
  std::vector<std::size_t> marado;
  marado.reserve(n);
  for (std::size_t s = 0; s < n; ++s) {
    bool jo = true;
    for (int k : vizsgalt) {
      if (!atmegy((*cella[k].adat)[s])) {
        jo = false;
        break;
      }
    }
    if (jo) marado.push_back(s);
  }
  AdatSorokatTart(marado);
}

void Tabla::Rosszat_ki() {
  if (sor_szam == 0 || AzonosNevuParok(*this).empty()) return;
  AdatSorokatTart(EgyezoSorok(*this));
}

Tabla Tabla::Osszeszoroz(const Tabla& elso, const Tabla& masodik) const {
  const std::size_t a = elso.AdatSorok(), b = masodik.AdatSorok();
  if (b != 0 && a > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() - 1) / b)
    throw std::bad_alloc();
  const std::size_t n = a * b;
  Tabla eredmeny;
  eredmeny.sor_szam = 1 + static_cast<std::int64_t>(n);
  for (int k = 0; k < elso.oszlop_szam; ++k) {
    auto adat = std::make_shared<OszlopAdat>(n);
    if (n > 0) {
      const OszlopAdat& forras = *elso.cella[k].adat;
      for (std::size_t i = 0; i < a; ++i)
        std::fill_n(adat->data() + i * b, b, forras[i]);
    }
    eredmeny.OszlopHozzaad(FejCella(elso, k), std::move(adat));
  }
  for (int k = 0; k < masodik.oszlop_szam; ++k) {
    auto adat = std::make_shared<OszlopAdat>(n);
    if (n > 0) {
      const OszlopAdat& forras = *masodik.cella[k].adat;
      for (std::size_t i = 0; i < a; ++i)
        std::copy(forras.begin(), forras.end(), adat->data() + i * b);
    }
    eredmeny.OszlopHozzaad(FejCella(masodik, k), std::move(adat));
  }
  return eredmeny;
}

Tabla Tabla::Osszekapcsol(const Tabla& masik) const {
  // Rows that fail a pair of equal names inside one operand fail it in the
  // product too; between the operands, agreeing on the first column of each
  // shared name is then the same as agreeing on all of them.
  const std::vector<std::size_t> bal_sorok = EgyezoSorok(*this);
  const std::vector<std::size_t> jobb_sorok = EgyezoSorok(masik);

  std::vector<int> bal_kulcs, jobb_kulcs;
  for (int j = 0; j < masik.oszlop_szam; ++j) {
    const Cella nev_cella = FejCella(masik, j);
    bool elso_elofordulas = true;
    for (int jj = 0; jj < j; ++jj)
      if (FejCella(masik, jj) == nev_cella) elso_elofordulas = false;
    if (!elso_elofordulas) continue;
    for (int i = 0; i < oszlop_szam; ++i) {
      if (FejCella(*this, i) == nev_cella) {
        bal_kulcs.push_back(i);
        jobb_kulcs.push_back(j);
        break;
      }
    }
  }

  std::vector<std::size_t> bal_index, jobb_index;
  if (bal_kulcs.empty()) {
    if (!jobb_sorok.empty() &&
        bal_sorok.size() > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() - 1) / jobb_sorok.size())
      throw std::bad_alloc();
    bal_index.reserve(bal_sorok.size() * jobb_sorok.size());
    jobb_index.reserve(bal_sorok.size() * jobb_sorok.size());
    for (std::size_t l : bal_sorok)
      for (std::size_t r : jobb_sorok) {
        bal_index.push_back(l);
        jobb_index.push_back(r);
      }
  } else {
    auto kulcs_hash = [](const Tabla& t, const std::vector<int>& kulcs, std::size_t s) {
      std::uint64_t h = 0;
      for (int k : kulcs) h = HashKombinal(h, SzovegHash((*t.cella[k].adat)[s].Szoveg()));
      return h;
    };
    // Rows of the right operand with equal keys are chained in row order.
    const std::size_t nincs = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> kovetkezo(masik.AdatSorok(), nincs), utolso(masik.AdatSorok(), nincs);
    SorIndex index(jobb_sorok.size());
    for (std::size_t r : jobb_sorok) {
      const std::size_t fej = index.KeresVagyBeszur(kulcs_hash(masik, jobb_kulcs, r), r, [&](std::size_t m) {
        for (int k : jobb_kulcs)
          if ((*masik.cella[k].adat)[m] != (*masik.cella[k].adat)[r]) return false;
        return true;
      });
      if (fej == r) {
        utolso[r] = r;
      } else {
        kovetkezo[utolso[fej]] = r;
        utolso[fej] = r;
      }
    }
    for (std::size_t l : bal_sorok) {
      const std::size_t fej = index.Keres(kulcs_hash(*this, bal_kulcs, l), [&](std::size_t m) {
        for (std::size_t x = 0; x < bal_kulcs.size(); ++x)
          if ((*cella[bal_kulcs[x]].adat)[l] != (*masik.cella[jobb_kulcs[x]].adat)[m]) return false;
        return true;
      });
      for (std::size_t r = fej; r != nincs; r = kovetkezo[r]) {
        bal_index.push_back(l);
        jobb_index.push_back(r);
      }
    }
  }

  Tabla eredmeny;
  eredmeny.sor_szam = 1 + static_cast<std::int64_t>(bal_index.size());
  for (int k = 0; k < oszlop_szam; ++k)
    eredmeny.OszlopHozzaad(FejCella(*this, k), Gyujt(*cella[k].adat, bal_index));
  for (int k = 0; k < masik.oszlop_szam; ++k)
    eredmeny.OszlopHozzaad(FejCella(masik, k), Gyujt(*masik.cella[k].adat, jobb_index));
  return eredmeny;
}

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

namespace {

// Walks the key of one row (its cells joined) in pieces.
struct KulcsKurzor {
  const Tabla& t;
  std::size_t sor;
  int oszlop = 0;
  std::string_view darab;

  KulcsKurzor(const Tabla& tabla, std::size_t s) : t(tabla), sor(s) { Tovabb(); }
  // Moves to the next non-empty piece; false at the end of the key.
  bool Tovabb() {
    while (darab.empty()) {
      if (oszlop >= t.oszlop_szam) return false;
      darab = (*t.cella[oszlop++].adat)[sor].Szoveg();
    }
    return true;
  }
};

int KulcsHasonlit(const Tabla& t, std::size_t x, std::size_t y) {
  KulcsKurzor a(t, x), b(t, y);
  for (;;) {
    const bool van_a = a.Tovabb(), van_b = b.Tovabb();
    if (!van_a || !van_b) return van_a ? 1 : (van_b ? -1 : 0);
    const std::size_t n = std::min(a.darab.size(), b.darab.size());
    const int c = std::memcmp(a.darab.data(), b.darab.data(), n);
    if (c != 0) return c;
    a.darab.remove_prefix(n);
    b.darab.remove_prefix(n);
  }
}

// The first 8 bytes of a row's key, big-endian, zero-padded.
std::uint64_t KulcsEleje(const Tabla& t, std::size_t sor) {
  unsigned char puffer[8] = {0};
  std::size_t hossz = 0;
  for (int k = 0; k < t.oszlop_szam && hossz < 8; ++k) {
    const std::string_view sz = (*t.cella[k].adat)[sor].Szoveg();
    const std::size_t n = std::min<std::size_t>(sz.size(), 8 - hossz);
    std::memcpy(puffer + hossz, sz.data(), n);
    hossz += n;
  }
  std::uint64_t v = 0;
  for (unsigned char b : puffer) v = (v << 8) | b;
  return v;
}

}  // namespace

void Tabla::Rendez() {
  const std::size_t n = AdatSorok();
  if (n < 2 || oszlop_szam == 0) return;
  struct Elem {
    std::uint64_t eleje;
    std::size_t sor;
  };
  std::vector<Elem> elemek(n);
  for (std::size_t s = 0; s < n; ++s) elemek[s] = {KulcsEleje(*this, s), s};
  std::sort(elemek.begin(), elemek.end(), [this](const Elem& x, const Elem& y) {
    if (x.eleje != y.eleje) return x.eleje < y.eleje;
    const int c = KulcsHasonlit(*this, x.sor, y.sor);
    return c != 0 ? c < 0 : x.sor < y.sor;
  });
  std::vector<std::size_t> sorrend(n);
  bool valtozott = false;
  for (std::size_t i = 0; i < n; ++i) {
    sorrend[i] = elemek[i].sor;
    valtozott |= sorrend[i] != i;
  }
  if (valtozott) AdatSorokatRendez(sorrend);
}

void Tabla::Redukal() {
  const std::size_t n = AdatSorok();
  if (n < 2) return;
  std::vector<std::uint64_t> hashek(n, 0);
  for (const Oszlop& o : cella) {
    const OszlopAdat& adat = *o.adat;
    for (std::size_t s = 0; s < n; ++s) hashek[s] = HashKombinal(hashek[s], SzovegHash(adat[s].Szoveg()));
  }
  // From the last row back: a row survives when no later row equals it.
  SorIndex index(n);
  std::vector<char> marad(n, 0);
  for (std::size_t s = n; s-- > 0;) {
    const std::size_t talalt = index.KeresVagyBeszur(hashek[s], s, [&](std::size_t m) {
      if (hashek[m] != hashek[s]) return false;
      for (const Oszlop& o : cella)
        if ((*o.adat)[m] != (*o.adat)[s]) return false;
      return true;
    });
    marad[s] = talalt == s;
  }
  std::vector<std::size_t> marado;
  marado.reserve(n);
  for (std::size_t s = 0; s < n; ++s)
    if (marad[s]) marado.push_back(s);
  AdatSorokatTart(marado);
}
