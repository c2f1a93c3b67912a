// The steps of the planned join (building each partial result, putting the
// rows into product order) and the gathering of the result's columns; the
// plan that chooses the steps is in kapcsolas_terv.cpp.
#include "gepezet/kapcsolas.h"

#include <algorithm>
#include <memory>
#include <new>

#include "alap/elotoltes.h"
#include "alap/haladas.h"
#include "alap/szalak.h"
#include "gepezet/azonos_nevek.h"
#include "gepezet/kapcsolas_terv.h"
#include "gepezet/szeletek.h"

namespace {

using Poz = KulcsIndex::Poz;
constexpr Poz kNincs = KulcsIndex::kNincs;

// A step reports the rows it has built about this often, per slice.
constexpr std::size_t kJelzettSorok = std::size_t{1} << 16;

// One pass of a stable counting sort: `ki` gets the rows of `be` (the
// rows 0..n-1 in some order) ordered by kulcs[row] (each below `kulcsok`),
// rows of one key in the order of `be`. Slices of `be` (one per thread, where the counts are small beside
// the rows) count their keys apart; slice s then puts its rows of key v
// after the rows of smaller keys and after those of key v in slices before
// it, which is where the stable order has them: the same `ki` for any
// number of slices.
void SorrendSzerint(const Sorszam* kulcs, std::size_t kulcsok, const SorLista& be, SorLista& ki) {
  const std::size_t n = be.size();
  const std::size_t szalak = static_cast<std::size_t>(SzalSzam());
  const std::size_t db =
      szalak > 1 && kulcsok <= 2 * n ? std::max<std::size_t>(1, std::min(szalak, n / Szeletek::kSzelet)) : 1;
  auto eleje = [&](std::size_t s) { return n * s / db; };
  std::vector<NagyVektor<Sorszam>> hely(db);
  MunkakFuttat(db, [&](std::size_t s) {
    NagyVektor<Sorszam> szamlalo(kulcsok, 0);
    if (db == 1) {
      // The counts of all rows do not depend on their order: read the keys
      // in place, one after another.
      for (std::size_t i = 0; i < n; ++i) ++szamlalo[kulcs[i]];
    } else {
      for (std::size_t i = eleje(s), veg = eleje(s + 1); i < veg; ++i) ++szamlalo[kulcs[be[i]]];
    }
    hely[s] = std::move(szamlalo);
  });
  // Each count becomes the place of its slice's first row of that key.
  std::size_t eddig = 0;
  for (std::size_t v = 0; v < kulcsok; ++v)
    for (std::size_t s = 0; s < db; ++s) {
      const std::size_t c = hely[s][v];
      hely[s][v] = static_cast<Sorszam>(eddig);
      eddig += c;
    }
  MunkakFuttat(db, [&](std::size_t s) {
    Sorszam* h = hely[s].data();
    for (std::size_t i = eleje(s), veg = eleje(s + 1); i < veg; ++i) ki[h[kulcs[be[i]]]++] = be[i];
  });
}

// Carries out the steps of a join over its tables (as the planner set them
// up), and counts the rows after each.
class Lepteto {
 public:
  explicit Lepteto(const std::vector<Resztvevo>& resztvevok) : resztvevok_(resztvevok) {}

  // A partial result of no table.
  Koztes Ures() const;
  Koztes Egy(int a);
  Koztes Lep(const Koztes& k, const Lepes& lepes);
  void SorrendbeTesz(Koztes& k) const;
  // The rows of the partial result after each step so far.
  const std::vector<std::size_t>& LepesSorok() const { return lepes_sorok_; }

 private:
  const std::vector<Resztvevo>& resztvevok_;
  std::vector<std::size_t> lepes_sorok_;
};

Koztes Lepteto::Ures() const {
  Koztes k;
  k.sorok.resize(resztvevok_.size());
  return k;
}

// The partial result of table `a` alone.
Koztes Lepteto::Egy(int a) {
  Koztes k = Ures();
  k.sorok[a] = SorokMasol(resztvevok_[a].sorok.data(), resztvevok_[a].sorok.size());
  k.tablak.push_back(a);
  k.db = k.sorok[a].size();
  lepes_sorok_.push_back(k.db);
  return k;
}

// Carries out a step sized up for the partial result `k`.
Koztes Lepteto::Lep(const Koztes& k, const Lepes& lepes) {
  const std::size_t db = lepes.db;
  if (db >= kNincs) throw std::bad_alloc();  // row numbers take 32 bits
  const int a = lepes.tabla;
  const Resztvevo& r = resztvevok_[a];
  Koztes uj = Ures();
  uj.tablak = k.tablak;
  uj.tablak.push_back(a);
  uj.db = db;
  for (int b : uj.tablak) uj.sorok[b].resize(db);
  std::vector<std::pair<const Sorszam*, Sorszam*>> masol;
  for (int b : k.tablak) masol.emplace_back(k.sorok[b].data(), uj.sorok[b].data());
  Sorszam* ki = uj.sorok[a].data();
  // Slices of the partial result's rows build their rows side by side,
  // each from where the rows before it end.
  const Szeletek szeletek(k.db);
  std::vector<std::size_t> hol(szeletek.db + 1, 0);
  const bool szorzat = lepes.kozos.empty();
  const Poz* lanc = lepes.index ? lepes.index->Lanc() : lepes.lanc.data();
  if (szorzat) {
    for (std::size_t s = 0; s <= szeletek.db; ++s) hol[s] = szeletek.Eleje(s) * r.sorok.size();
  } else {
    for (std::size_t s = 0; s < szeletek.db; ++s) hol[s + 1] = hol[s] + lepes.darabok[s];
  }
  szeletek.Futtat([&](std::size_t s, std::size_t eleje, std::size_t veg) {
    std::size_t w = hol[s];
    std::size_t jelzett = w;  // the rows built up to here are reported
    auto sor = [&](std::size_t i, Sorszam forras) {
      for (const auto& [be, oda] : masol) oda[w] = be[i];
      ki[w++] = forras;
    };
    auto jelez = [&] {
      if (w - jelzett < kJelzettSorok) return;
      HaladasEpult(w - jelzett);
      jelzett = w;
    };
    if (szorzat) {
      for (std::size_t i = eleje; i < veg; ++i) {
        for (Sorszam forras : r.sorok) sor(i, forras);
        jelez();
      }
    } else {
      // The chains lie all over memory, and each link is found only from
      // the one before it: the first link of the partial row kLancElore
      // rows ahead is fetched, then (having arrived) its second link and
      // both rows kLancElore / 2 rows ahead. A table that keeps every
      // row has position p at row p, so its list is not read.
      constexpr std::size_t kLancElore = 16;
      const Poz* fejek = lepes.fejek.data();
      const Sorszam* forrasok = r.mind ? nullptr : r.sorok.data();
      auto elore = [&](std::size_t i) {
        if (i + kLancElore < veg) {
          const Poz p = fejek[i + kLancElore];
          if (p != kNincs) Elotolt(lanc + p);
        }
        if (i + kLancElore / 2 < veg) {
          const Poz p = fejek[i + kLancElore / 2];
          if (p != kNincs) {
            const Poz q = lanc[p];
            if (q != kNincs) Elotolt(lanc + q);
            if (forrasok != nullptr) {
              Elotolt(forrasok + p);
              if (q != kNincs) Elotolt(forrasok + q);
            }
          }
        }
      };
      for (std::size_t i = eleje; i < veg; ++i) {
        elore(i);
        for (Poz p = fejek[i]; p != kNincs; p = lanc[p]) sor(i, forrasok != nullptr ? forrasok[p] : p);
        jelez();
      }
    }
    HaladasEpult(w - jelzett);
  });
  lepes_sorok_.push_back(db);
  return uj;
}

// Puts the rows into product order: by the first table's row, then the
// second's, and so on. Each step keeps the order of the partial result
// and, within one of its rows, the order of the joined table's rows, so
// the rows come ordered by the tables in the order joined. A stable
// counting sort per table, from the last table to the first, reorders
// them; the tables from the first one on at which the join order already
// agrees with the product order need no pass. The passes move a
// permutation; the lists are reordered once.
void Lepteto::SorrendbeTesz(Koztes& k) const {
  const int m = static_cast<int>(k.sorok.size());
  // The tables j..m-1 come in increasing order among the joined ones.
  int j = m;
  for (int elozo = m; j > 0;) {
    int hol = 0;
    while (k.tablak[hol] != j - 1) ++hol;
    if (hol > elozo) break;
    elozo = hol;
    --j;
  }
  if (j == 0) return;
  const std::size_t n = k.db;
  SorLista sorrend = SorSorozat(n), seged = NyersVektor<Sorszam>(n);
  for (int b = j; b-- > 0;) {
    SorrendSzerint(k.sorok[b].data(), resztvevok_[b].t.AdatSorok(), sorrend, seged);
    std::swap(sorrend, seged);
  }
  // Every table's list is read through the order, in slices side by side.
  std::vector<SorLista> rendezett(m);
  for (int b = 0; b < m; ++b) rendezett[b] = NyersVektor<Sorszam>(n);
  Szeletek(n).MindegyikreFuttat(m, [&](std::size_t b, std::size_t eleje, std::size_t veg) {
    const Sorszam* be = k.sorok[b].data();
    Sorszam* ki = rendezett[b].data();
    for (std::size_t i = eleje; i < veg; ++i) ki[i] = be[sorrend[i]];
  });
  k.sorok = std::move(rendezett);
}

// Joins every table, in the plan's order or in `kenyszer`'s, and returns
// the rows of each table per result row, in product order. The plan and
// its indexes are gone when it returns.
Koztes Kapcsol(const std::vector<OszlopNezet>& tablak,
               const std::vector<std::pair<std::string, std::string>>& egyenlo_nevek, KapcsolasTerv* terv,
               const std::vector<int>* kenyszer) {
  KapcsolasTervezo tervezo(tablak, egyenlo_nevek);
  const std::vector<Resztvevo>& resztvevok = tervezo.Resztvevok();
  Lepteto lepteto(resztvevok);
  const int m = static_cast<int>(resztvevok.size());
  if (terv != nullptr) *terv = KapcsolasTerv();
  for (const Resztvevo& r : resztvevok)
    if (r.sorok.empty()) return lepteto.Ures();  // the product is empty
  // A step carried out, and its table's indexes dropped. The steps are
  // reported as 1 to m - 1 of m: gathering the result's columns is the last.
  auto lep = [&](const Koztes& k, const Lepes& lepes) {
    HaladasLepes(static_cast<int>(k.tablak.size()), m, lepes.db);
    Koztes uj = lepteto.Lep(k, lepes);
    tervezo.Csatlakozott(lepes.tabla);
    return uj;
  };
  std::vector<char> hatra(m, 1);
  Koztes koztes;
  if (kenyszer != nullptr) {
    koztes = lepteto.Egy((*kenyszer)[0]);
    for (int i = 1; i < m && koztes.db > 0; ++i) {
      Lepes lepes = tervezo.Felmer(koztes, (*kenyszer)[i]);
      koztes = lep(koztes, lepes);
    }
  } else {
    {
      KapcsolasTervezo::Kezdes kezdes = tervezo.Kezd();
      koztes = lepteto.Egy(kezdes.tabla);
      if (kezdes.lepes.tabla >= 0) koztes = lep(koztes, kezdes.lepes);
    }
    for (int a : koztes.tablak) hatra[a] = 0;
    while (static_cast<int>(koztes.tablak.size()) < m && koztes.db > 0) {
      Lepes legjobb = tervezo.Legjobb(koztes, hatra);
      hatra[legjobb.tabla] = 0;
      koztes = lep(koztes, legjobb);
    }
  }
  if (terv != nullptr) {
    terv->sorrend = koztes.tablak;
    terv->lepes_sorok = lepteto.LepesSorok();
  }
  if (static_cast<int>(koztes.tablak.size()) < m || koztes.db == 0) return lepteto.Ures();
  lepteto.SorrendbeTesz(koztes);
  return koztes;
}

}  // namespace

Oszlopok OszlopokKapcsol(const std::vector<OszlopNezet>& tablak,
                         const std::vector<std::pair<std::string, std::string>>& egyenlo_nevek,
                         KapcsolasTerv* terv, const std::vector<int>* kenyszer,
                         const std::unordered_set<std::string_view>* elhagy) {
  const Koztes sorok = Kapcsol(tablak, egyenlo_nevek, terv, kenyszer);
  // Every column of a name takes the data of the first column of that
  // name (the texts agree on every row, and shared data lets later checks
  // of equal names skip the pair); the others are gathered side by side.
  Oszlopok eredmeny;
  eredmeny.sor_szam = 1 + static_cast<std::int64_t>(sorok.db);
  std::vector<std::pair<int, int>> elso;  // per result column: the table and its column to gather, or -1
  for (std::size_t j = 0; j < tablak.size(); ++j) {
    const OszlopNezet& t = tablak[j];
    for (int k = 0; k < t.oszlop_szam; ++k) {
      const Cella nev_cella = FejCella(t, k);
      if (elhagy != nullptr && elhagy->count(nev_cella.Szoveg()) != 0) continue;
      const int elozo = ElsoAzonosNevu(eredmeny.Nezet(), nev_cella);
      eredmeny.cella.push_back(Oszlop{nev_cella, nullptr});
      ++eredmeny.oszlop_szam;
      elso.emplace_back(elozo >= 0 ? -1 - elozo : static_cast<int>(j), k);
    }
  }
  std::vector<std::size_t> gyujtendo;
  for (std::size_t c = 0; c < elso.size(); ++c)
    if (elso[c].first >= 0) gyujtendo.push_back(c);
  const int lepesek = static_cast<int>(tablak.size());
  HaladasLepes(lepesek, lepesek, static_cast<std::uint64_t>(sorok.db) * gyujtendo.size());
  // The columns are gathered in pieces of a column's slice each: the
  // threads share the work however few columns there are.
  for (std::size_t c : gyujtendo) eredmeny.cella[c].adat = NyersOszlop(sorok.db);
  Szeletek(sorok.db).MindegyikreFuttat(gyujtendo.size(), [&](std::size_t g, std::size_t eleje, std::size_t veg) {
    const std::size_t c = gyujtendo[g];
    const auto [j, k] = elso[c];
    GyujtSzelet(*tablak[j].cella[k].adat, sorok.sorok[j], *eredmeny.cella[c].adat, eleje, veg);
    HaladasEpult(veg - eleje);
  });
  for (std::size_t c = 0; c < elso.size(); ++c)
    if (elso[c].first < 0) eredmeny.cella[c].adat = eredmeny.cella[-1 - elso[c].first].adat;
  return eredmeny;
}
