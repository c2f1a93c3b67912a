// The join machinery: the selection of rows whose equally named columns
// agree, and the hash join of two tables (Tabla::Osszekapcsol).
#include "kapcsolas.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

// The pairs of equally named columns (i < j) of a header, but for pairs
// that share their data, which agree on every row anyway.
std::vector<std::pair<int, int>> AzonosNevuParok(const Tabla& t) {
  std::vector<std::pair<int, int>> parok;
  for (int i = 0; i < t.oszlop_szam; ++i)
    for (int j = i + 1; j < t.oszlop_szam; ++j)
      if (t.cella[i].nev == t.cella[j].nev && t.cella[i].adat != t.cella[j].adat) parok.emplace_back(i, j);
  return parok;
}

}  // namespace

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

namespace {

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

int ElsoAzonosNevu(const Tabla& t, Cella nev_cella) {
  for (int k = 0; k < t.oszlop_szam; ++k)
    if (FejCella(t, k) == nev_cella) return k;
  return -1;
}
