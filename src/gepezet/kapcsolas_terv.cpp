// The planning of the join: sizing up steps from exact counts, and the
// greedy choice of the start and of each next step.
#include "gepezet/kapcsolas_terv.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "alap/szalak.h"
#include "gepezet/azonos_nevek.h"

namespace {

using Poz = KulcsIndex::Poz;
constexpr Poz kNincs = KulcsIndex::kNincs;

// Rules of up to this many relation atoms size up every pair of them for
// the start of the plan.
constexpr int kMindenPar = 4;

// A step into a partial result of at most 1/kForditva the rows of the
// table it joins indexes the partial result and runs the table past it.
constexpr std::size_t kForditva = 8;

}  // namespace

KapcsolasTervezo::KapcsolasTervezo(const std::vector<OszlopNezet>& tablak,
                                   const std::vector<std::pair<std::string, std::string>>& egyenlo_nevek) {
  // Classes: one per name, then the "=" pairs merge theirs.
  std::unordered_map<std::string, int> nev_id;
  for (const OszlopNezet& t : tablak)
    for (int k = 0; k < t.oszlop_szam; ++k) {
      const Cella nev_cella = FejCella(t, k);
      nev_id.emplace(std::string(nev_cella.Szoveg()), static_cast<int>(nev_id.size()));
    }
  // A pair counts when its second name names a column: its first name
  // then agrees with it, whether a table has that name or the pair makes
  // it (two pairs of one first name make their second names agree).
  std::vector<std::pair<int, int>> egyesit;
  for (const auto& [x, y] : egyenlo_nevek) {
    const auto b = nev_id.find(y);
    if (b == nev_id.end()) continue;
    const int jobb = b->second;
    const int bal = nev_id.emplace(x, static_cast<int>(nev_id.size())).first->second;
    egyesit.emplace_back(bal, jobb);
  }
  std::vector<int> szulo(nev_id.size());
  for (std::size_t i = 0; i < szulo.size(); ++i) szulo[i] = static_cast<int>(i);
  auto gyoker = [&](int x) {
    while (szulo[x] != x) x = szulo[x] = szulo[szulo[x]];
    return x;
  };
  for (const auto& [a, b] : egyesit) szulo[gyoker(a)] = gyoker(b);
  std::vector<int> sorszam(szulo.size(), -1);
  for (std::size_t i = 0; i < szulo.size(); ++i) {
    int& o = sorszam[gyoker(static_cast<int>(i))];
    if (o < 0) o = osztaly_db_++;
  }
  for (const OszlopNezet& t : tablak) {
    Resztvevo r;
    r.t = t;
    r.osztaly_oszlop.assign(osztaly_db_, -1);
    std::vector<std::pair<int, int>> parok;  // columns that must agree with their class's first
    for (int k = 0; k < t.oszlop_szam; ++k) {
      const Cella nev_cella = FejCella(t, k);
      const int o = sorszam[gyoker(nev_id.at(std::string(nev_cella.Szoveg())))];
      int& elso = r.osztaly_oszlop[o];
      if (elso < 0) {
        elso = k;
        r.osztalyok.push_back(o);
      } else if (t.cella[elso].adat != t.cella[k].adat) {
        parok.emplace_back(elso, k);
      }
    }
    std::sort(r.osztalyok.begin(), r.osztalyok.end());
    if (parok.empty()) {
      r.mind = true;
      r.sorok.db = ListazhatoSorok(t);  // points into sorszamok_, below
    } else {
      r.sajat = EgyezoParokSorai(t, parok);
      r.sorok = {r.sajat.data(), r.sajat.size()};
    }
    resztvevok_.push_back(std::move(r));
  }
  // The tables that keep every row share one list of row numbers.
  std::size_t leghosszabb = 0;
  for (const Resztvevo& r : resztvevok_)
    if (r.mind) leghosszabb = std::max(leghosszabb, r.sorok.db);
  sorszamok_ = SorSorozat(leghosszabb);
  for (Resztvevo& r : resztvevok_)
    if (r.mind) r.sorok.adat = sorszamok_.data();
}

// The classes table `a` shares with the tables `tablak`.
std::vector<int> KapcsolasTervezo::Kozos(const std::vector<int>& tablak, int a) const {
  std::vector<int> kozos;
  for (int o : resztvevok_[a].osztalyok)
    for (int b : tablak)
      if (resztvevok_[b].osztaly_oszlop[o] >= 0) {
        kozos.push_back(o);
        break;
      }
  return kozos;
}

// The key of the classes `kozos` in the partial result: each read from
// the first joined table that has it.
Kulcs KapcsolasTervezo::KoztesKulcs(const Koztes& k, const std::vector<int>& kozos) const {
  Kulcs kulcs;
  for (int o : kozos)
    for (int b : k.tablak) {
      const int oszlop = resztvevok_[b].osztaly_oszlop[o];
      if (oszlop < 0) continue;
      kulcs.push_back({resztvevok_[b].t.cella[oszlop].adat->data(), k.sorok[b].data()});
      break;
    }
  return kulcs;
}

// The key of the classes `kozos` in table `a`'s own rows.
Kulcs KapcsolasTervezo::TablaKulcs(int a, const std::vector<int>& kozos) const {
  const Resztvevo& r = resztvevok_[a];
  Kulcs kulcs;
  for (int o : kozos) kulcs.push_back({r.t.cella[r.osztaly_oszlop[o]].adat->data(), r.sorok.data()});
  return kulcs;
}

// Table `a`'s index on the classes `kozos`, built once per join.
std::shared_ptr<const KulcsIndex> KapcsolasTervezo::Indexel(int a, const std::vector<int>& kozos) {
  std::shared_ptr<const KulcsIndex>& index = indexek_[{a, kozos}];
  if (!index) index = std::make_shared<const KulcsIndex>(TablaKulcs(a, kozos), resztvevok_[a].sorok.size());
  return index;
}

// Sizes up joining table `a`, on the classes `kozos` it shares, into the
// rows 0..n-1 of `kulcs`, the key of those classes in a partial result:
// the index finds each row's first equal position, and the sizes of their
// groups add up.
Lepes KapcsolasTervezo::Felmer(int a, std::vector<int> kozos, const Kulcs& kulcs, std::size_t n, bool darabjait) {
  Lepes lepes;
  lepes.tabla = a;
  lepes.kozos = std::move(kozos);
  lepes.index = Indexel(a, lepes.kozos);
  lepes.fejek.resize(n);
  if (darabjait) lepes.darabjai.resize(n);
  const KulcsIndex& index = *lepes.index;
  const Szeletek szeletek(n);
  lepes.darabok.assign(szeletek.db, 0);
  szeletek.Futtat([&](std::size_t s, std::size_t eleje, std::size_t veg) {
    std::size_t db = 0;
    Probal(index, kulcs, eleje, veg, [&](std::size_t i, const KulcsIndex::Hely& hely) {
      lepes.fejek[i] = hely.elso;
      db += hely.darab;  // 0 in an empty slot
      if (darabjait) lepes.darabjai[i] = hely.darab;
    });
    lepes.darabok[s] = db;
  });
  for (std::size_t db : lepes.darabok) lepes.db += db;
  return lepes;
}

Lepes KapcsolasTervezo::Felmer(const Koztes& k, int a) {
  const std::vector<int> kozos = Kozos(k.tablak, a);
  for (const Elozetes& e : elozetes_)
    if (e.lepes.tabla == a && std::find(k.tablak.begin(), k.tablak.end(), e.p) != k.tablak.end() &&
        (e.lepes.index->Egyedi_e() ? std::includes(kozos.begin(), kozos.end(), e.lepes.kozos.begin(), e.lepes.kozos.end())
                                   : kozos == e.lepes.kozos))
      return Ujrafelmer(k, a, kozos, e);
  if (kozos.empty()) {  // a product: nothing to count
    Lepes lepes;
    lepes.tabla = a;
    lepes.db = k.db * resztvevok_[a].sorok.size();
    return lepes;
  }
  if (k.db <= resztvevok_[a].sorok.size() / kForditva && indexek_.count({a, kozos}) == 0)
    return ForditvaFelmer(k, a, kozos);
  const Kulcs kulcs = KoztesKulcs(k, kozos);
  return Felmer(a, kozos, kulcs, k.db);
}

// Sizes up joining table `a` on the classes `kozos` into a partial result
// far smaller than it, the other way round: the partial result's key is
// indexed, and a's positions run past that index. Each position joins
// the chain of the partial rows' key it matches, in order, so the step
// gets the same first positions and chains that an index of a would give,
// at the cost of a pass over a instead of the building of its index.
Lepes KapcsolasTervezo::ForditvaFelmer(const Koztes& k, int a, const std::vector<int>& kozos) {
  Lepes lepes;
  lepes.tabla = a;
  lepes.kozos = kozos;
  const Kulcs koztes_kulcs = KoztesKulcs(k, kozos);
  const KulcsIndex koztes_index(koztes_kulcs, k.db);
  const Kulcs sajat = TablaKulcs(a, kozos);
  const std::size_t n = resztvevok_[a].sorok.size();
  // Per position: the partial rows' key it matches (the first partial
  // row of that key), or kNincs; then, from the last position to the
  // first, each matching one goes in front of its key's chain.
  lepes.lanc.resize(n);
  Szeletek(n).Futtat([&](std::size_t, std::size_t eleje, std::size_t veg) {
    Probal(koztes_index, sajat, eleje, veg,
           [&](std::size_t p, const KulcsIndex::Hely& hely) { lepes.lanc[p] = hely.elso; });
  });
  NagyVektor<Poz> elso(k.db, kNincs), darab(k.db, 0);  // per key, at its first partial row
  for (std::size_t p = n; p-- > 0;) {
    const Poz kulcs = lepes.lanc[p];
    if (kulcs == kNincs) continue;
    lepes.lanc[p] = elso[kulcs];
    elso[kulcs] = static_cast<Poz>(p);
    ++darab[kulcs];
  }
  lepes.fejek.resize(k.db);
  const Szeletek szeletek(k.db);
  lepes.darabok.assign(szeletek.db, 0);
  szeletek.Futtat([&](std::size_t s, std::size_t eleje, std::size_t veg) {
    std::size_t db = 0;
    Probal(koztes_index, koztes_kulcs, eleje, veg, [&](std::size_t i, const KulcsIndex::Hely& hely) {
      lepes.fejek[i] = elso[hely.elso];
      db += darab[hely.elso];
    });
    lepes.darabok[s] = db;
  });
  for (std::size_t db : lepes.darabok) lepes.db += db;
  return lepes;
}

// Sizes up joining table `a` into `k` from a pair sized up at the start:
// table e.p of `k` was run past a's index, and each row takes the match
// of its row of e.p. Either that index holds every key once and is on
// part of the key, whose rest is compared on the match; or it is on the
// whole key, and the match comes with its count.
Lepes KapcsolasTervezo::Ujrafelmer(const Koztes& k, int a, const std::vector<int>& kozos, const Elozetes& e) {
  Lepes lepes;
  lepes.tabla = a;
  lepes.kozos = kozos;
  lepes.index = e.lepes.index;
  lepes.fejek.resize(k.db);
  const Resztvevo& r = resztvevok_[a];
  const Resztvevo& forras = resztvevok_[e.p];
  // The position of each row of e.p in its list of rows.
  NagyVektor<Poz> hely;
  const bool azonos = forras.sorok.size() == forras.t.AdatSorok();
  if (!azonos) {
    hely.assign(forras.t.AdatSorok(), kNincs);
    for (std::size_t i = 0; i < forras.sorok.size(); ++i) hely[forras.sorok[i]] = static_cast<Poz>(i);
  }
  std::vector<int> tobbi;
  for (int o : kozos)
    if (!std::binary_search(e.lepes.kozos.begin(), e.lepes.kozos.end(), o)) tobbi.push_back(o);
  const Kulcs koztes_tobbi = KoztesKulcs(k, tobbi);
  std::vector<const Cella*> sajat_tobbi;
  for (int o : tobbi) sajat_tobbi.push_back(r.t.cella[r.osztaly_oszlop[o]].adat->data());
  const Sorszam* forras_sorok = k.sorok[e.p].data();
  const bool egyedi = e.lepes.index->Egyedi_e();
  const Szeletek szeletek(k.db);
  lepes.darabok.assign(szeletek.db, 0);
  szeletek.Futtat([&](std::size_t s, std::size_t eleje, std::size_t veg) {
    std::size_t db = 0;
    for (std::size_t i = eleje; i < veg; ++i) {
      const Poz honnan = azonos ? forras_sorok[i] : hely[forras_sorok[i]];
      Poz fej = e.lepes.fejek[honnan];
      if (!egyedi) {
        lepes.fejek[i] = fej;
        db += e.lepes.darabjai[honnan];
        continue;
      }
      if (fej != kNincs) {
        const Sorszam sor = r.sorok[fej];
        for (std::size_t x = 0; x < tobbi.size(); ++x)
          if (koztes_tobbi[x][i] != sajat_tobbi[x][sor]) {
            fej = kNincs;
            break;
          }
      }
      lepes.fejek[i] = fej;
      db += fej != kNincs;
    }
    lepes.darabok[s] = db;
  });
  for (std::size_t db : lepes.darabok) lepes.db += db;
  return lepes;
}

KapcsolasTervezo::Kezdes KapcsolasTervezo::Kezd() {
  const int m = static_cast<int>(resztvevok_.size());
  // Sizing up a pair costs a pass over both tables. A rule of a few atoms
  // has every pair sized up; a longer one only the pairs of its two
  // smallest tables, from which the cheap starts come.
  auto meret = [&](int a) { return resztvevok_[a].sorok.size(); };
  std::vector<int> meret_szerint(m);
  for (int a = 0; a < m; ++a) meret_szerint[a] = a;
  std::stable_sort(meret_szerint.begin(), meret_szerint.end(), [&](int x, int y) { return meret(x) < meret(y); });
  std::vector<char> kezdhet(m, m <= kMindenPar);
  for (int i = 0; i < 2 && i < m; ++i) kezdhet[meret_szerint[i]] = 1;
  // How many tables each table shares a class with.
  std::vector<int> parjai(m, 0);
  for (int a = 0; a < m; ++a)
    for (int b = a + 1; b < m; ++b)
      if (!Kozos({a}, b).empty()) ++parjai[a], ++parjai[b];
  // The pairs, in written order: index the smaller table, run the larger
  // past it. Of two of one size, index the one that joins fewer tables:
  // in a chain p-q-r the pairs are then sized up as q run past p and q
  // run past r, and whichever loses is the step that follows the winner
  // (adding its indexed table to rows that hold q), whose matches it
  // keeps.
  struct Par {
    int p, e;
    std::vector<int> kozos;
  };
  std::vector<Par> parok;
  for (int a = 0; a < m; ++a)
    for (int b = a + 1; b < m; ++b) {
      if (!kezdhet[a] && !kezdhet[b]) continue;
      int p = a, e = b;
      if (meret(e) > meret(p) || (meret(e) == meret(p) && parjai[e] > parjai[p])) std::swap(p, e);
      std::vector<int> kozos = Kozos({p}, e);
      if (!kozos.empty()) parok.push_back({p, e, std::move(kozos)});
    }
  // Sized up from the cheapest on; the smallest join wins, the first
  // written of equal ones. Once a start of few rows is found, a pair
  // whose tables are both far larger is passed over: sizing it up costs a
  // pass over both, and each of them joins so small a partial result
  // later in one pass over it anyway (ForditvaFelmer).
  std::vector<int> sorrend(parok.size());
  for (std::size_t i = 0; i < parok.size(); ++i) sorrend[i] = static_cast<int>(i);
  std::stable_sort(sorrend.begin(), sorrend.end(), [&](int x, int y) {
    return meret(parok[x].p) + meret(parok[x].e) < meret(parok[y].p) + meret(parok[y].e);
  });
  int legjobb_p = -1, legjobb_par = -1;
  Lepes legjobb;
  for (const int i : sorrend) {
    Par& par = parok[i];
    if (legjobb_p >= 0 && legjobb.db * kForditva <= meret(par.e)) continue;
    const Kulcs kulcs = TablaKulcs(par.p, par.kozos);
    Lepes lepes = Felmer(par.e, std::move(par.kozos), kulcs, meret(par.p), true);
    Lepes vesztes;
    int vesztes_p = par.p;
    if (legjobb_p < 0 || lepes.db < legjobb.db || (lepes.db == legjobb.db && i < legjobb_par)) {
      std::swap(legjobb_p, vesztes_p);
      legjobb_par = i;
      vesztes = std::move(legjobb);
      legjobb = std::move(lepes);
    } else {
      vesztes = std::move(lepes);
    }
    // A pair that loses may still be joined later, by the same key
    // (or by more, when each key of its index is at one position):
    // its matches and their counts are kept.
    if (vesztes_p >= 0 && vesztes.index) elozetes_.push_back({vesztes_p, std::move(vesztes)});
  }
  if (legjobb_p < 0) return {meret_szerint[0], Lepes()};
  return {legjobb_p, std::move(legjobb)};
}

Lepes KapcsolasTervezo::Legjobb(const Koztes& k, const std::vector<char>& hatra) {
  const int m = static_cast<int>(resztvevok_.size());
  Lepes legjobb;
  for (int a = 0; a < m; ++a) {
    if (!hatra[a]) continue;
    Lepes lepes = Felmer(k, a);
    if (legjobb.tabla < 0 || lepes.db < legjobb.db ||
        (lepes.db == legjobb.db && !lepes.kozos.empty() && legjobb.kozos.empty()))
      legjobb = std::move(lepes);
  }
  return legjobb;
}

void KapcsolasTervezo::Csatlakozott(int a) {
  // A table that has joined is never indexed again.
  for (auto it = indexek_.begin(); it != indexek_.end();)
    it = it->first.first == a ? indexek_.erase(it) : std::next(it);
}
