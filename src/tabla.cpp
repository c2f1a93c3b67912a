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

// The data rows of `t`, refusing tables whose row numbers need more than
// 32 bits (see Sorszam).
std::size_t ListazhatoSorok(const Tabla& t) {
  const std::size_t n = t.AdatSorok();
  if (n >= std::numeric_limits<Sorszam>::max()) throw std::bad_alloc();
  return n;
}

// Column `k` of `t` as the product and the union see it: a table that was
// never filled has a header of empty names and no data.
Cella FejCella(const Tabla& t, int k) { return t.sor_szam > 0 ? t.cella[k].nev : Cella(); }

// Open-addressing hash index over positions (0-based, below 2^32 - 1), for
// de-duplication and joins. A slot holds 8 bytes: the position and 32 bits
// of its hash, so most probes that miss never leave the index. The caller
// supplies equality, which compares the full key.
class SorIndex {
 public:
  using Poz = std::uint32_t;
  static constexpr Poz kUres = std::numeric_limits<Poz>::max();
  static constexpr std::size_t kTavolsag = 16;  // rows fetched ahead

  explicit SorIndex(std::size_t elemek) {
    if (elemek >= kUres) throw std::bad_alloc();
    std::size_t meret = 16;
    int bitek = 4;
    for (; meret < elemek + elemek / 3; ++bitek) meret *= 2;  // at most 3/4 full
    helyek_.assign(meret, Hely{0, kUres});
    maszk_ = meret - 1;
    eltolas_ = 64 - bitek;
  }
  // The position stored for an equal key, or inserts `poz` and returns it.
  template <class Egyenlo>
  Poz KeresVagyBeszur(std::uint64_t hash, Poz poz, Egyenlo egyenlo) {
    const auto cimke = static_cast<std::uint32_t>(hash);
    for (std::size_t i = Kezdo(hash);; i = (i + 1) & maszk_) {
      Hely& h = helyek_[i];
      if (h.poz == kUres) {
        h = Hely{cimke, poz};
        return poz;
      }
      if (h.cimke == cimke && egyenlo(h.poz)) return h.poz;
    }
  }
  // The position stored for an equal key, or kUres.
  template <class Egyenlo>
  Poz Keres(std::uint64_t hash, Egyenlo egyenlo) const {
    const auto cimke = static_cast<std::uint32_t>(hash);
    for (std::size_t i = Kezdo(hash);; i = (i + 1) & maszk_) {
      const Hely& h = helyek_[i];
      if (h.poz == kUres) return kUres;
      if (h.cimke == cimke && egyenlo(h.poz)) return h.poz;
    }
  }

  // Starts fetching the slot where a probe for `hash` begins. Probes are
  // cache misses on large tables; fetching a few rows ahead overlaps them.
  void Elore(std::uint64_t hash) const { __builtin_prefetch(&helyek_[Kezdo(hash)]); }

 private:
  struct Hely {
    std::uint32_t cimke;
    Poz poz;
  };
  // The top bits of the product: every bit of the hash reaches them (keys
  // packed into their codes differ only in some middle bytes).
  std::size_t Kezdo(std::uint64_t hash) const { return (hash * 0x9e3779b97f4a7c15ull) >> eltolas_; }
  NagyVektor<Hely> helyek_;
  std::size_t maszk_;
  int eltolas_;
};

inline std::uint64_t HashKombinal(std::uint64_t h, std::uint64_t cella_hash) {
  return (h ^ cella_hash) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
}

// The pairs of equally named columns (i < j) of a header, but for pairs
// that share their data, which agree on every row anyway.
std::vector<std::pair<int, int>> AzonosNevuParok(const Tabla& t) {
  std::vector<std::pair<int, int>> parok;
  for (int i = 0; i < t.oszlop_szam; ++i)
    for (int j = i + 1; j < t.oszlop_szam; ++j)
      if (t.cella[i].nev == t.cella[j].nev && t.cella[i].adat != t.cella[j].adat) parok.emplace_back(i, j);
  return parok;
}

// The data rows of `t` whose equally named columns agree: all of them
// (without a list) when no two columns share a name.
struct SorValasztek {
  bool mind = true;
  std::size_t db = 0;
  SorLista lista;

  std::size_t size() const { return db; }
  std::size_t operator[](std::size_t i) const { return mind ? i : lista[i]; }
};

SorValasztek EgyezoSorok(const Tabla& t) {
  SorValasztek v;
  v.db = t.AdatSorok();
  const auto parok = AzonosNevuParok(t);
  if (parok.empty()) return v;
  const std::size_t n = ListazhatoSorok(t);
  v.mind = false;
  v.lista.reserve(n);
  for (std::size_t s = 0; s < n; ++s) {
    bool jo = true;
    for (const auto& [i, j] : parok) {
      if ((*t.cella[i].adat)[s] != (*t.cella[j].adat)[s]) {
        jo = false;
        break;
      }
    }
    if (jo) v.lista.push_back(static_cast<Sorszam>(s));
  }
  v.db = v.lista.size();
  return v;
}

// An empty column with room for `sorok` cells, to be filled by appending
// (a column made at its size would be cleared first, for nothing).
std::shared_ptr<OszlopAdat> FoglaltOszlop(std::size_t sorok) {
  auto uj = std::make_shared<OszlopAdat>();
  uj->reserve(sorok);
  return uj;
}

std::shared_ptr<OszlopAdat> Gyujt(const OszlopAdat& forras, const SorLista& sorok) {
  auto uj = FoglaltOszlop(sorok.size());
  const Cella* f = forras.data();
  const std::size_t n = sorok.size();
  constexpr std::size_t kElore = 16;  // rows picked out of order: fetch ahead
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kElore < n) __builtin_prefetch(f + sorok[i + kElore]);
    uj->push_back(f[sorok[i]]);
  }
  return uj;
}

}  // namespace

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
    if (adat.use_count() > 1) {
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
  OszlopokatAtalakit(cella, [&](std::shared_ptr<OszlopAdat>& adat) { adat = Gyujt(*adat, sorrend); });
}

void Tabla::Szures_szabaly(std::string atom) {
  const std::vector<std::string> tagok = AtomTagok(std::move(atom));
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

  ListazhatoSorok(*this);
  SorLista marado;
  marado.reserve(adat_sorok);
  for (std::size_t s = 0; s < adat_sorok; ++s) {
    bool jo = true;
    for (int k : konstansok) {
      if ((*cella[k].adat)[s] != cella[k].nev) {
        jo = false;
        break;
      }
    }
    if (jo) marado.push_back(static_cast<Sorszam>(s));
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

  const std::size_t n = ListazhatoSorok(*this);
  SorLista marado;
  marado.reserve(n);
  for (std::size_t s = 0; s < n; ++s) {
    bool jo = true;
    for (int k : vizsgalt) {
      if (!atmegy((*cella[k].adat)[s])) {
        jo = false;
        break;
      }
    }
    if (jo) marado.push_back(static_cast<Sorszam>(s));
  }
  AdatSorokatTart(marado);
}

void Tabla::Rosszat_ki() {
  if (sor_szam == 0) return;
  const SorValasztek egyezo = EgyezoSorok(*this);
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

namespace {

// The first column of `t` named like `nev_cella`, or -1.
int ElsoAzonosNevu(const Tabla& t, Cella nev_cella) {
  for (int k = 0; k < t.oszlop_szam; ++k)
    if (FejCella(t, k) == nev_cella) return k;
  return -1;
}

// A code of a row's join key: equal keys give equal codes. A key of one
// cell of at most 7 bytes is packed into the code itself (top bit set), so
// equal codes then prove equal keys without reading the cells again.
std::uint64_t KulcsKod(const Tabla& t, const std::vector<int>& kulcs, std::size_t sor) {
  constexpr std::uint64_t kPontos = std::uint64_t{1} << 63;
  if (kulcs.size() == 1) {
    const Cella& c = (*t.cella[kulcs[0]].adat)[sor];
    if (c.Rovid_e()) return kPontos | (c.Szo() >> 1);  // bit 0 of a short cell's word is always set
  }
  std::uint64_t h = 0;
  for (int k : kulcs) h = HashKombinal(h, (*t.cella[k].adat)[sor].Hash());
  return h & ~kPontos;
}

bool PontosKod_e(std::uint64_t kod) { return (kod >> 63) != 0; }

NagyVektor<std::uint64_t> Kodok(const Tabla& t, const std::vector<int>& kulcs,
                                const SorValasztek& sorok) {
  NagyVektor<std::uint64_t> kodok(sorok.size());
  for (std::size_t i = 0; i < sorok.size(); ++i) kodok[i] = KulcsKod(t, kulcs, sorok[i]);
  return kodok;
}

// Hashes the rows `e_sorok` of `e` on the columns `e_kulcs`, then runs the
// rows `p_sorok` of `p` past the index, in order, and calls
// talalat(e_row, p_row) for every pair whose keys are equal: ordered by the
// p rows, and for one p row by the e rows.
template <class Talalat>
void Parosit(const Tabla& e, const std::vector<int>& e_kulcs, const SorValasztek& e_sorok,
             const Tabla& p, const std::vector<int>& p_kulcs, const SorValasztek& p_sorok,
             Talalat talalat) {
  // Positions in e_sorok with equal keys are chained in order.
  using Poz = SorIndex::Poz;
  const Poz nincs = SorIndex::kUres;
  SorIndex index(e_sorok.size());
  NagyVektor<Poz> kovetkezo(e_sorok.size(), nincs), utolso(e_sorok.size(), nincs);
  const NagyVektor<std::uint64_t> e_kodok = Kodok(e, e_kulcs, e_sorok);
  for (Poz i = 0; i < e_sorok.size(); ++i) {
    if (i + SorIndex::kTavolsag < e_sorok.size()) index.Elore(e_kodok[i + SorIndex::kTavolsag]);
    const std::uint64_t kod = e_kodok[i];
    const Poz fej = index.KeresVagyBeszur(kod, i, [&](Poz m) {
      if (e_kodok[m] != kod) return false;
      if (PontosKod_e(kod)) return true;
      for (int k : e_kulcs)
        if ((*e.cella[k].adat)[e_sorok[m]] != (*e.cella[k].adat)[e_sorok[i]]) return false;
      return true;
    });
    if (fej == i) {
      utolso[i] = i;
    } else {
      kovetkezo[utolso[fej]] = i;
      utolso[fej] = i;
    }
  }
  // The probing side's codes are made just ahead of use, in a ring.
  std::uint64_t p_kodok[SorIndex::kTavolsag];
  for (std::size_t i = 0; i < SorIndex::kTavolsag && i < p_sorok.size(); ++i)
    p_kodok[i] = KulcsKod(p, p_kulcs, p_sorok[i]);
  for (std::size_t i = 0; i < p_sorok.size(); ++i) {
    const std::uint64_t kod = p_kodok[i % SorIndex::kTavolsag];
    if (i + SorIndex::kTavolsag < p_sorok.size()) {
      const std::uint64_t elore = KulcsKod(p, p_kulcs, p_sorok[i + SorIndex::kTavolsag]);
      p_kodok[i % SorIndex::kTavolsag] = elore;
      index.Elore(elore);
    }
    const std::size_t ps = p_sorok[i];
    const Poz fej = index.Keres(kod, [&](Poz m) {
      if (e_kodok[m] != kod) return false;
      if (PontosKod_e(kod)) return true;
      for (std::size_t x = 0; x < e_kulcs.size(); ++x)
        if ((*p.cella[p_kulcs[x]].adat)[ps] != (*e.cella[e_kulcs[x]].adat)[e_sorok[m]]) return false;
      return true;
    });
    for (Poz m = fej; m != nincs; m = kovetkezo[m]) talalat(e_sorok[m], ps);
  }
}

}  // namespace

Tabla Tabla::Osszekapcsol(const Tabla& masik) const {
  // Rows that fail a pair of equal names inside one operand fail it in the
  // product too; between the operands, agreeing on the first column of each
  // shared name is then the same as agreeing on all of them.
  const SorValasztek bal_sorok = EgyezoSorok(*this);
  const SorValasztek jobb_sorok = EgyezoSorok(masik);

  std::vector<int> bal_kulcs, jobb_kulcs;
  for (int j = 0; j < masik.oszlop_szam; ++j) {
    const Cella nev_cella = FejCella(masik, j);
    const int i = ElsoAzonosNevu(*this, nev_cella);
    if (i >= 0 && ElsoAzonosNevu(masik, nev_cella) == j) {
      bal_kulcs.push_back(i);
      jobb_kulcs.push_back(j);
    }
  }

  if (bal_kulcs.empty()) {
    // No shared name: the plain product of the rows that pass.
    Tabla bal, jobb;
    bal = *this;
    jobb = masik;
    if (!bal_sorok.mind) bal.AdatSorokatTart(bal_sorok.lista);
    if (!jobb_sorok.mind) jobb.AdatSorokatTart(jobb_sorok.lista);
    return Osszeszoroz(bal, jobb);
  }
  ListazhatoSorok(*this);
  ListazhatoSorok(masik);
  SorLista bal_index, jobb_index;
  {
    // Hash the smaller operand and run the other one past it. Matches come
    // out ordered by the probing rows, then by the hashed rows; probing with
    // the right operand needs one stable counting pass to put the pairs back
    // into the product's order (left rows slowest).
    if (jobb_sorok.size() <= bal_sorok.size()) {
      Parosit(masik, jobb_kulcs, jobb_sorok, *this, bal_kulcs, bal_sorok,
              [&](std::size_t r, std::size_t l) {
                bal_index.push_back(static_cast<Sorszam>(l));
                jobb_index.push_back(static_cast<Sorszam>(r));
              });
    } else {
      SorLista l_parok, r_parok;
      Parosit(*this, bal_kulcs, bal_sorok, masik, jobb_kulcs, jobb_sorok,
              [&](std::size_t l, std::size_t r) {
                l_parok.push_back(static_cast<Sorszam>(l));
                r_parok.push_back(static_cast<Sorszam>(r));
              });
      NagyVektor<std::size_t> kezdet(AdatSorok() + 1, 0);
      for (Sorszam l : l_parok) ++kezdet[l + 1];
      for (std::size_t i = 1; i < kezdet.size(); ++i) kezdet[i] += kezdet[i - 1];
      bal_index.resize(l_parok.size());
      jobb_index.resize(l_parok.size());
      for (std::size_t i = 0; i < l_parok.size(); ++i) {
        const std::size_t hely = kezdet[l_parok[i]]++;
        bal_index[hely] = l_parok[i];
        jobb_index[hely] = r_parok[i];
      }
    }
  }

  // Every column of a name takes its cells from the first column of that
  // name, on the left if the name is there: the texts are equal in every
  // joined row, and equal cells let later equal-name checks stop at the
  // cell instead of its bytes.
  Tabla eredmeny;
  eredmeny.sor_szam = 1 + static_cast<std::int64_t>(bal_index.size());
  for (int k = 0; k < oszlop_szam; ++k) {
    const int forras = ElsoAzonosNevu(*this, FejCella(*this, k));
    eredmeny.OszlopHozzaad(FejCella(*this, k), forras < k ? eredmeny.cella[forras].adat
                                                         : Gyujt(*cella[k].adat, bal_index));
  }
  for (int k = 0; k < masik.oszlop_szam; ++k) {
    const Cella nev_cella = FejCella(masik, k);
    const int bal_forras = ElsoAzonosNevu(*this, nev_cella);
    const int jobb_forras = ElsoAzonosNevu(masik, nev_cella);
    std::shared_ptr<OszlopAdat> adat;
    if (bal_forras >= 0) adat = eredmeny.cella[bal_forras].adat;
    else if (jobb_forras < k) adat = eredmeny.cella[oszlop_szam + jobb_forras].adat;
    else adat = Gyujt(*masik.cella[k].adat, jobb_index);
    eredmeny.OszlopHozzaad(nev_cella, std::move(adat));
  }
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
  for (int k = 0; k < utolso.oszlop_szam; ++k) {
    auto adat = FoglaltOszlop(n);
    for (const Forras& f : forrasok) {
      const std::size_t sorok = f.t->AdatSorok();
      if (k < f.megmarad) adat->insert(adat->end(), f.t->cella[k].adat->begin(), f.t->cella[k].adat->end());
      else adat->resize(adat->size() + sorok, Cella());
    }
    eredmeny.OszlopHozzaad(FejCella(utolso, k), std::move(adat));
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

// Bytes [eltolas, eltolas + 8) of a row's key, big-endian, zero-padded, and
// in `maradek` how many key bytes lie from `eltolas` on, counted up to 9.
// Equal chunks with equal maradek below 9 mean equal keys; a smaller
// maradek with an equal chunk means a proper prefix, which comes first.
std::uint64_t KulcsDarab(const Tabla& t, std::size_t sor, std::size_t eltolas, std::uint32_t& maradek) {
  std::uint64_t v = 0;
  std::size_t hossz = 0, kihagy = eltolas;
  for (int k = 0; k < t.oszlop_szam && hossz < 9; ++k) {
    const Cella& c = (*t.cella[k].adat)[sor];
    std::string_view sz = c.Szoveg();
    if (kihagy >= sz.size()) {
      kihagy -= sz.size();
      continue;
    }
    if (hossz < 8) {
      const std::uint64_t eleje =
          kihagy == 0 ? c.Eleje8() : __builtin_bswap64(Bajtok8(sz.data() + kihagy, sz.size() - kihagy));
      v |= eleje >> (8 * hossz);
    }
    hossz += sz.size() - kihagy;
    kihagy = 0;
  }
  maradek = static_cast<std::uint32_t>(std::min<std::size_t>(hossz, 9));
  return v;
}

// One row in the sort: a chunk of its key, the row, and a word that holds
// the chunk's maradek while a run is being sorted and afterwards whether
// the row's key equals the key of the row before it in the sorted order.
struct RendezElem {
  std::uint64_t darab;
  Sorszam sor;
  std::uint32_t jelzo;
};

// The jelzo of a row found equal, cell by cell, to the row before it.
constexpr std::uint32_t kSorEgyezik = 2;

// Past this many equal leading bytes a run is sorted by comparing whole
// keys: long shared prefixes are rare, and walking the cells once per
// 8 bytes would cost more than comparing them.
constexpr std::size_t kDarabMelyseg = 64;

void FutamRendez(const Tabla& t, RendezElem* e, std::size_t db, std::size_t eltolas);

// `e` holds the chunks at `eltolas` of a run, sorted by chunk, maradek and
// row. Settles each group of equal chunk and maradek: keys that end inside
// the chunk are equal; keys that go on are sorted further.
void FutamokRendez(const Tabla& t, RendezElem* e, std::size_t db, std::size_t eltolas) {
  for (std::size_t i = 0; i < db;) {
    std::size_t j = i + 1;
    while (j < db && e[j].darab == e[i].darab && e[j].jelzo == e[i].jelzo) ++j;
    if (e[i].jelzo == 9 && j - i > 1) {
      FutamRendez(t, e + i, j - i, eltolas + 8);
    } else {
      const std::uint32_t egyenlo = e[i].jelzo < 9;
      e[i].jelzo = 0;
      for (std::size_t k = i + 1; k < j; ++k) e[k].jelzo = egyenlo;
    }
    i = j;
  }
}

// Sorts a run of rows whose keys agree on their first `eltolas` bytes by
// the rest of their keys, equal keys by row, and sets their jelzo (the
// first row of the run gets 0).
void FutamRendez(const Tabla& t, RendezElem* e, std::size_t db, std::size_t eltolas) {
  if (eltolas >= kDarabMelyseg) {
    std::sort(e, e + db, [&t](const RendezElem& x, const RendezElem& y) {
      const int c = KulcsHasonlit(t, x.sor, y.sor);
      return c != 0 ? c < 0 : x.sor < y.sor;
    });
    e[0].jelzo = 0;
    for (std::size_t i = 1; i < db; ++i) e[i].jelzo = KulcsHasonlit(t, e[i - 1].sor, e[i].sor) == 0;
    return;
  }
  for (std::size_t i = 0; i < db; ++i) e[i].darab = KulcsDarab(t, e[i].sor, eltolas, e[i].jelzo);
  std::sort(e, e + db, [](const RendezElem& x, const RendezElem& y) {
    if (x.darab != y.darab) return x.darab < y.darab;
    if (x.jelzo != y.jelzo) return x.jelzo < y.jelzo;
    return x.sor < y.sor;
  });
  FutamokRendez(t, e, db, eltolas);
}

bool SorokEgyenlok(const Tabla& t, Sorszam a, Sorszam b) {
  for (const Oszlop& o : t.cella)
    if ((*o.adat)[a] != (*o.adat)[b]) return false;
  return true;
}

// Sorts e[0, n) by the bits of darab below bit `felso` (the bits above are
// equal), not stably. Large runs are split in place by their top 11 bits
// (American flag sort) and each part sorted on; runs that fit `seged` go
// through least-significant-digit passes there, in cache. So the sort needs
// no second array of the table's size.
void RadixRendez(RendezElem* e, std::size_t n, int felso, NagyVektor<RendezElem>& seged) {
  if (n < 2 || felso <= 0) return;
  constexpr int kBitek = 11;
  if (n <= 512) {  // too few for the counting passes to pay
    std::sort(e, e + n, [](const RendezElem& x, const RendezElem& y) { return x.darab < y.darab; });
    return;
  }
  if (n <= seged.size()) {
    RendezElem* be = e;
    RendezElem* ki = seged.data();
    constexpr std::size_t kVodrok = std::size_t{1} << kBitek;
    const int menetek = (felso + kBitek - 1) / kBitek;
    // The counts of every pass, taken in one pass beforehand.
    std::vector<std::size_t> darabok(static_cast<std::size_t>(menetek) * kVodrok, 0);
    for (std::size_t i = 0; i < n; ++i)
      for (int m = 0; m < menetek; ++m) ++darabok[m * kVodrok + ((e[i].darab >> (kBitek * m)) & (kVodrok - 1))];
    for (int m = 0; m < menetek; ++m) {
      const int also = kBitek * m;
      const std::size_t maszk = kVodrok - 1;  // bits at and above felso are equal
      std::size_t* darab = &darabok[m * kVodrok];
      if (darab[(be[0].darab >> also) & maszk] == n) continue;  // one digit: no change
      std::size_t hely = 0;
      for (std::size_t v = 0; v <= maszk; ++v) {
        const std::size_t c = darab[v];
        darab[v] = hely;
        hely += c;
      }
      for (std::size_t i = 0; i < n; ++i) ki[darab[(be[i].darab >> also) & maszk]++] = be[i];
      std::swap(be, ki);
    }
    if (be != e) std::copy(be, be + n, e);
    return;
  }
  const int also = std::max(0, felso - kBitek);
  const std::size_t maszk = (std::size_t{1} << (felso - also)) - 1;
  std::vector<std::size_t> kovetkezo(maszk + 2, 0), veg(maszk + 1);
  for (std::size_t i = 0; i < n; ++i) ++kovetkezo[((e[i].darab >> also) & maszk) + 1];
  for (std::size_t v = 1; v <= maszk + 1; ++v) kovetkezo[v] += kovetkezo[v - 1];
  for (std::size_t v = 0; v <= maszk; ++v) veg[v] = kovetkezo[v + 1];
  const std::vector<std::size_t> kezdet(kovetkezo.begin(), kovetkezo.end() - 1);
  for (std::size_t v = 0; v <= maszk; ++v) {
    while (kovetkezo[v] < veg[v]) {
      RendezElem x = e[kovetkezo[v]];
      std::size_t d = (x.darab >> also) & maszk;
      while (d != v) {
        std::swap(x, e[kovetkezo[d]++]);
        d = (x.darab >> also) & maszk;
      }
      e[kovetkezo[v]++] = x;
    }
  }
  for (std::size_t v = 0; v <= maszk; ++v) RadixRendez(e + kezdet[v], veg[v] - kezdet[v], also, seged);
}

// The data rows of `t` ordered by key (in byte order, a proper prefix
// first), rows with equal keys by row number, each flagged when its key
// equals that of the row before. A radix sort on the first 8 bytes of the
// keys, then the runs of equal first bytes sorted further. With
// `egyezot_jelol`, a run of equal first bytes whose rows are all equal is
// taken as such without reading further into the keys.
NagyVektor<RendezElem> KulcsSorrend(const Tabla& t, bool egyezot_jelol) {
  const std::size_t n = ListazhatoSorok(t);
  NagyVektor<RendezElem> elemek(n);
  std::vector<const OszlopAdat*> oszlopok;
  for (const Oszlop& o : t.cella) oszlopok.push_back(o.adat.get());
  constexpr std::size_t kElore = 16;
  for (std::size_t s = 0; s < n; ++s) {
    // Rows made by joins point all over memory: fetch the first cells ahead.
    if (s + kElore < n)
      for (std::size_t k = 0; k < oszlopok.size() && k < 2; ++k)
        __builtin_prefetch((*oszlopok[k])[s + kElore].Szoveg().data());
    std::uint32_t maradek;
    elemek[s] = {KulcsDarab(t, s, 0, maradek), static_cast<Sorszam>(s), maradek};
  }
  {
    NagyVektor<RendezElem> seged(std::min<std::size_t>(n, std::size_t{1} << 17));
    RadixRendez(elemek.data(), n, 64, seged);
  }
  // The runs below read their rows' cells, which lie all over memory:
  // fetch the cells of rows in runs ahead (first the cells, then their
  // bytes).
  auto futamban = [&](std::size_t q) {
    return (q > 0 && elemek[q - 1].darab == elemek[q].darab) ||
           (q + 1 < n && elemek[q + 1].darab == elemek[q].darab);
  };
  std::size_t cella_elore = 0, szoveg_elore = 0;
  for (std::size_t i = 0; i < n;) {
    for (; cella_elore < n && cella_elore < i + 32; ++cella_elore)
      if (futamban(cella_elore))
        for (const OszlopAdat* o : oszlopok) __builtin_prefetch(o->data() + elemek[cella_elore].sor);
    for (; szoveg_elore < n && szoveg_elore < i + 16; ++szoveg_elore)
      if (futamban(szoveg_elore))
        for (const OszlopAdat* o : oszlopok) __builtin_prefetch((*o)[elemek[szoveg_elore].sor].Szoveg().data());
    std::size_t j = i + 1;
    while (j < n && elemek[j].darab == elemek[i].darab) ++j;
    RendezElem* e = elemek.data() + i;
    // The radix sort leaves equal prefixes in no particular order: by
    // maradek, then by row.
    if (j - i > 1)
      std::sort(e, e + (j - i), [](const RendezElem& x, const RendezElem& y) {
        return x.jelzo != y.jelzo ? x.jelzo < y.jelzo : x.sor < y.sor;
      });
    const bool egyforma = e[0].jelzo == e[j - i - 1].jelzo;  // one maradek
    if (egyforma && j - i > 1 && egyezot_jelol) {
      // Mostly copies of one row: then their keys are equal, and nothing
      // further of them needs reading.
      bool mind = true;
      for (std::size_t k = i; k + 1 < j && mind; ++k) mind = SorokEgyenlok(t, elemek[k].sor, elemek[j - 1].sor);
      if (mind) {
        e[0].jelzo = 0;
        for (std::size_t k = 1; k < j - i; ++k) e[k].jelzo = kSorEgyezik;
        i = j;
        continue;
      }
    }
    FutamokRendez(t, e, j - i, 0);
    i = j;
  }
  return elemek;
}

// Marks in `ki` (indexed like `sorok`) the rows of `sorok` (ascending) that
// have a cell-by-cell equal row after them in the list.
void KesobbiEgyezok(const Tabla& t, const std::vector<Sorszam>& sorok, std::vector<char>& ki) {
  const std::size_t db = sorok.size();
  ki.assign(db, 0);
  if (db <= 16) {
    for (std::size_t i = 0; i + 1 < db; ++i)
      for (std::size_t j = i + 1; j < db && !ki[i]; ++j) ki[i] = SorokEgyenlok(t, sorok[i], sorok[j]);
    return;
  }
  // Many rows: group them by a hash of their cells; rows can only be equal
  // within a group.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> hashek(db);
  for (std::size_t i = 0; i < db; ++i) {
    std::uint64_t h = 0;
    for (const Oszlop& o : t.cella) h = HashKombinal(h, (*o.adat)[sorok[i]].Hash());
    hashek[i] = {h, static_cast<std::uint32_t>(i)};
  }
  std::sort(hashek.begin(), hashek.end());
  for (std::size_t i = 0; i < db;) {
    std::size_t j = i + 1;
    while (j < db && hashek[j].first == hashek[i].first) ++j;
    // The group's last row survives; the others mostly equal it.
    const Sorszam utolso = sorok[hashek[j - 1].second];
    for (std::size_t a = i; a + 1 < j; ++a) {
      const std::uint32_t x = hashek[a].second;
      if (SorokEgyenlok(t, sorok[x], utolso)) {
        ki[x] = 1;
        continue;
      }
      for (std::size_t b = a + 1; b + 1 < j && !ki[x]; ++b) ki[x] = SorokEgyenlok(t, sorok[x], sorok[hashek[b].second]);
    }
    i = j;
  }
}

}  // namespace

void Tabla::Rendez() {
  if (AdatSorok() < 2 || oszlop_szam == 0) return;
  const NagyVektor<RendezElem> elemek = KulcsSorrend(*this, false);
  SorLista sorrend(elemek.size());
  bool valtozott = false;
  for (std::size_t i = 0; i < elemek.size(); ++i) {
    sorrend[i] = elemek[i].sor;
    valtozott |= sorrend[i] != i;
  }
  if (valtozott) AdatSorokatRendez(sorrend);
}

void Tabla::Normalizal() {
  if (AdatSorok() < 2 || oszlop_szam == 0) {
    Redukal();
    return;
  }
  // Equal rows have equal keys, so after the sort they stand in one run of
  // equal keys, in row order; a row goes when a later row of its run equals
  // it. The survivors keep their row order within the run: the same rows
  // in the same order as de-duplicating first and sorting then.
  const NagyVektor<RendezElem> elemek = KulcsSorrend(*this, true);
  const std::size_t n = elemek.size();
  SorLista sorrend;
  sorrend.reserve(n);
  std::vector<Sorszam> futam;
  std::vector<char> kiesik;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && elemek[j].jelzo) ++j;
    bool mind_egyenlo = true;  // the usual run: copies of one row
    for (std::size_t k = i + 1; k < j && mind_egyenlo; ++k) mind_egyenlo = elemek[k].jelzo == kSorEgyezik;
    if (!mind_egyenlo) {
      mind_egyenlo = true;
      for (std::size_t k = i; k + 1 < j && mind_egyenlo; ++k)
        mind_egyenlo = SorokEgyenlok(*this, elemek[k].sor, elemek[j - 1].sor);
    }
    if (mind_egyenlo) {
      sorrend.push_back(elemek[j - 1].sor);
    } else {
      futam.clear();
      for (std::size_t k = i; k < j; ++k) futam.push_back(elemek[k].sor);
      KesobbiEgyezok(*this, futam, kiesik);
      for (std::size_t k = 0; k < futam.size(); ++k)
        if (!kiesik[k]) sorrend.push_back(futam[k]);
    }
    i = j;
  }
  bool valtozott = sorrend.size() != n;
  for (std::size_t i = 0; i < sorrend.size() && !valtozott; ++i) valtozott = sorrend[i] != i;
  if (!valtozott) return;
  AdatSorokatRendez(sorrend);
  sor_szam = 1 + static_cast<std::int64_t>(sorrend.size());
}

void Tabla::Redukal() {
  if (AdatSorok() < 2) return;
  if (oszlop_szam == 0) {  // every two rows are equal: the last one stays
    sor_szam = 2;
    return;
  }
  const std::size_t n = ListazhatoSorok(*this);
  NagyVektor<std::uint64_t> hashek(n, 0);
  for (const Oszlop& o : cella) {
    const OszlopAdat& adat = *o.adat;
    for (std::size_t s = 0; s < n; ++s) hashek[s] = HashKombinal(hashek[s], adat[s].Hash());
  }
  // From the last row back: a row survives when no later row equals it.
  using Poz = SorIndex::Poz;
  SorIndex index(n);
  NagyVektor<char> marad(n, 0);
  for (std::size_t s = n; s-- > 0;) {
    if (s >= SorIndex::kTavolsag) index.Elore(hashek[s - SorIndex::kTavolsag]);
    const Poz talalt = index.KeresVagyBeszur(hashek[s], static_cast<Poz>(s), [&](Poz m) {
      if (hashek[m] != hashek[s]) return false;
      for (const Oszlop& o : cella)
        if ((*o.adat)[m] != (*o.adat)[s]) return false;
      return true;
    });
    marad[s] = talalt == s;
  }
  SorLista marado;
  marado.reserve(n);
  for (std::size_t s = 0; s < n; ++s)
    if (marad[s]) marado.push_back(static_cast<Sorszam>(s));
  AdatSorokatTart(marado);
}
