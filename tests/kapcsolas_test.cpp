// The planned join of several tables, against the product followed by the
// selections, in every join order and in the planner's.
#include "gepezet/kapcsolas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "alap/szalak.h"
#include "gepezet/kulcs_index.h"
#include "tabla_helpers.h"

namespace {

using Parok = std::vector<std::pair<std::string, std::string>>;

// What phase 2 of a rule does with "=" atoms whose right side is a
// variable: in passes, each pair whose second name names a column adds a
// copy of the last such column under its first name, and the rows whose
// equally named columns disagree go.
Tabla EgyenlosegekAlkalmaz(Tabla t, const Parok& parok) {
  std::vector<char> kesz(parok.size(), 0);
  for (bool volt = true; volt;) {
    volt = false;
    for (std::size_t i = 0; i < parok.size(); ++i) {
      if (kesz[i]) continue;
      int utolso = -1;
      for (int k = 0; k < t.oszlop_szam; ++k)
        if (t.cella[k].nev.Szoveg() == parok[i].second) utolso = k;
      if (utolso < 0) continue;
      t.OszlopHozzaad(SzovegTar::Felvesz(parok[i].first), std::make_shared<OszlopAdat>(*t.cella[utolso].adat));
      t.Rosszat_ki();
      kesz[i] = volt = true;
    }
  }
  return t;
}

// The product of the tables in order, then the selection of equal names.
Tabla Lassan(const std::vector<const Tabla*>& tablak) {
  Tabla szorzat;
  szorzat = *tablak[0];
  for (std::size_t i = 1; i < tablak.size(); ++i) szorzat = Tabla().Osszeszoroz(szorzat, *tablak[i]);
  szorzat.Rosszat_ki();
  return szorzat;
}

Tabla VeletlenTabla(std::mt19937& g, int oszlopok, int sorok, const std::vector<std::string>& nevek,
                    int ertekek) {
  std::vector<std::string> fejlec;
  for (int k = 0; k < oszlopok; ++k) fejlec.push_back(nevek[g() % nevek.size()]);
  std::vector<std::vector<std::string>> adat(sorok);
  for (auto& sor : adat)
    for (int k = 0; k < oszlopok; ++k) {
      const unsigned v = g() % ertekek;
      // Short cells and long ones (held apart from the cell) of equal start.
      sor.push_back(v % 3 == 2 ? "long-cell-" + std::to_string(v) : std::to_string(v));
    }
  return Keszit(fejlec, adat);
}

// Every order of `n` tables, or a sample of them when there are many.
std::vector<std::vector<int>> Sorrendek(int n, std::mt19937& g) {
  std::vector<int> p(n);
  std::iota(p.begin(), p.end(), 0);
  std::vector<std::vector<int>> ki;
  if (n <= 4) {
    do ki.push_back(p);
    while (std::next_permutation(p.begin(), p.end()));
    return ki;
  }
  for (int i = 0; i < 24; ++i) {
    std::shuffle(p.begin(), p.end(), g);
    ki.push_back(p);
  }
  return ki;
}

TEST(TobbKapcsolTest, EveryOrderGivesTheProductFollowedBySelection) {
  std::mt19937 g(7);
  const std::vector<std::string> nevek = {"X", "Y", "Z", "W", "V", "'a"};
  for (int eset = 0; eset < 1500; ++eset) {
    std::vector<Tabla> tablak;
    for (int i = 2 + g() % 4; i > 0; --i) tablak.push_back(VeletlenTabla(g, g() % 4, g() % 6, nevek, 4));
    std::vector<const Tabla*> mutatok;
    for (const Tabla& t : tablak) mutatok.push_back(&t);
    const std::string vart = Lassan(mutatok).Szovegkent();
    KapcsolasTerv terv;
    ASSERT_EQ(TobbKapcsol(mutatok, {}, &terv).Szovegkent(), vart);
    std::vector<int> tervezett = terv.sorrend;
    std::sort(tervezett.begin(), tervezett.end());
    if (!terv.lepes_sorok.empty() && terv.lepes_sorok.back() > 0) {  // complete unless a step came out empty
      ASSERT_EQ(tervezett.size(), tablak.size());
      ASSERT_EQ(terv.lepes_sorok.size(), tablak.size());
    }
    for (const std::vector<int>& sorrend : Sorrendek(static_cast<int>(tablak.size()), g))
      ASSERT_EQ(TobbKapcsol(mutatok, {}, nullptr, &sorrend).Szovegkent(), vart);
  }
}

// Tables whose first column holds every value once, joined on keys of one
// and of several columns, in every order.
TEST(TobbKapcsolTest, KeysOfOneRowPerValueInEveryOrder) {
  std::mt19937 g(17);
  const std::vector<std::string> nevek = {"X", "Y", "Z", "M"};
  for (int eset = 0; eset < 3000; ++eset) {
    std::vector<Tabla> tablak;
    for (int t = 3 + g() % 2; t > 0; --t) {
      const int sorok = g() % 8, oszlopok = 2 + g() % 2;
      // Names often repeat within a table, whose rows then must agree on
      // them: the rows a table joins with are then not all of its rows.
      std::vector<std::string> fejlec = {nevek[g() % 3]};
      for (int k = 1; k < oszlopok; ++k) fejlec.push_back(nevek[1 + g() % 3]);
      std::vector<int> ertekek(8);
      std::iota(ertekek.begin(), ertekek.end(), 0);
      std::shuffle(ertekek.begin(), ertekek.end(), g);
      std::vector<std::vector<std::string>> adat(sorok);
      for (int s = 0; s < sorok; ++s) {
        adat[s].push_back(std::to_string(ertekek[s]));  // once per value
        for (int k = 1; k < oszlopok; ++k) adat[s].push_back(std::to_string(g() % 3));
      }
      tablak.push_back(Keszit(fejlec, adat));
    }
    std::vector<const Tabla*> mutatok;
    for (const Tabla& t : tablak) mutatok.push_back(&t);
    const std::string vart = Lassan(mutatok).Szovegkent();
    ASSERT_EQ(TobbKapcsol(mutatok, {}).Szovegkent(), vart);
    for (const std::vector<int>& sorrend : Sorrendek(static_cast<int>(tablak.size()), g))
      ASSERT_EQ(TobbKapcsol(mutatok, {}, nullptr, &sorrend).Szovegkent(), vart);
  }
}

// Keys of one, two and three columns whose texts lie on either side of
// the lengths an index holds exactly (7, 8, 15 and 16 bytes), share long
// starts, differ only in their last byte or in their length, or hold NUL
// bytes.
TEST(TobbKapcsolTest, KeysOfEveryLengthAndShape) {
  using namespace std::string_literals;
  const std::vector<std::string> szovegek = {"",
                                             "a",
                                             "a\0"s,
                                             "abcdefg",
                                             "abcdefh",
                                             "abcdefgh",
                                             "abcdefg\0"s,
                                             "abcdefgh\0"s,
                                             "bbcdefgh",
                                             "abcdefghijklmno",
                                             "abcdefghijklmnp",
                                             "abcdefghijklmnop",
                                             "abcdefghijklmnoq",
                                             "abcdefghijklmnopq",
                                             "abcdefghijklmno\0"s};
  std::mt19937 g(23);
  const std::vector<std::string> nevek = {"X", "Y", "Z"};
  for (int eset = 0; eset < 2000; ++eset) {
    std::vector<Tabla> tablak;
    for (int t = 2 + g() % 2; t > 0; --t) {
      std::vector<std::string> fejlec;
      for (int k = 1 + g() % 3; k > 0; --k) fejlec.push_back(nevek[g() % nevek.size()]);
      std::vector<std::vector<std::string>> adat(g() % 7);
      // A few texts per case, so that keys meet.
      const std::size_t elso = g() % szovegek.size(), hany = 2 + g() % 4;
      for (auto& sor : adat)
        for (std::size_t k = 0; k < fejlec.size(); ++k) sor.push_back(szovegek[(elso + g() % hany) % szovegek.size()]);
      tablak.push_back(Keszit(fejlec, adat));
    }
    std::vector<const Tabla*> mutatok;
    for (const Tabla& t : tablak) mutatok.push_back(&t);
    const std::string vart = Lassan(mutatok).Szovegkent();
    ASSERT_EQ(TobbKapcsol(mutatok, {}).Szovegkent(), vart) << eset;
    for (const std::vector<int>& sorrend : Sorrendek(static_cast<int>(tablak.size()), g))
      ASSERT_EQ(TobbKapcsol(mutatok, {}, nullptr, &sorrend).Szovegkent(), vart) << eset;
  }
}

// Pairs of names that "=" atoms tie together join tables that share no
// name; what the join keeps, phase 2 would keep too.
TEST(TobbKapcsolTest, EqualityPairsSelectNoRowThatPhaseTwoKeeps) {
  std::mt19937 g(11);
  const std::vector<std::string> nevek = {"X", "Y", "Z", "W"};
  const std::vector<std::string> par_nevek = {"X", "Y", "Z", "W", "U", "'a", "3"};
  for (int eset = 0; eset < 1500; ++eset) {
    std::vector<Tabla> tablak;
    for (int i = 2 + g() % 3; i > 0; --i) tablak.push_back(VeletlenTabla(g, 1 + g() % 3, g() % 6, nevek, 3));
    Parok parok;
    for (int i = g() % 4; i > 0; --i) parok.emplace_back(par_nevek[g() % par_nevek.size()], par_nevek[g() % par_nevek.size()]);
    std::vector<const Tabla*> mutatok;
    for (const Tabla& t : tablak) mutatok.push_back(&t);
    const std::string vart = EgyenlosegekAlkalmaz(Lassan(mutatok), parok).Szovegkent();
    ASSERT_EQ(EgyenlosegekAlkalmaz(TobbKapcsol(mutatok, parok), parok).Szovegkent(), vart);
    for (const std::vector<int>& sorrend : Sorrendek(static_cast<int>(tablak.size()), g))
      ASSERT_EQ(EgyenlosegekAlkalmaz(TobbKapcsol(mutatok, parok, nullptr, &sorrend), parok).Szovegkent(), vart);
  }
}

TEST(TobbKapcsolTest, PlansTheSelectiveJoinFirst) {
  // p(A,M) and q(B,M) share M, a value of every row: joined first they
  // would build 40 x 40 rows; d(A,B) keeps 3 of them.
  std::vector<std::vector<std::string>> p_sorok, q_sorok;
  for (int i = 0; i < 40; ++i) {
    p_sorok.push_back({"a" + std::to_string(i), "m"});
    q_sorok.push_back({"b" + std::to_string(i), "m"});
  }
  const Tabla p = Keszit({"A", "M"}, p_sorok), q = Keszit({"B", "M"}, q_sorok);
  const Tabla d = Keszit({"A", "B"}, {{"a1", "b2"}, {"a7", "b7"}, {"a3", "b30"}});
  KapcsolasTerv terv;
  const Tabla eredmeny = TobbKapcsol({&p, &q, &d}, {}, &terv);
  EXPECT_EQ(eredmeny.Szovegkent(), "(A,M,B,M,A,B)\na1,m,b2,m,a1,b2\na3,m,b30,m,a3,b30\na7,m,b7,m,a7,b7\n");
  EXPECT_EQ(terv.sorrend.size(), 3u);
  EXPECT_NE(terv.sorrend[2], 2);  // d is not left for last
  for (std::size_t lepes : terv.lepes_sorok) EXPECT_LE(lepes, 40u);

  // A table that shares nothing is multiplied in last.
  const Tabla e = Keszit({"E"}, {{"1"}, {"2"}});
  TobbKapcsol({&e, &p, &d}, {}, &terv);
  EXPECT_EQ(terv.sorrend.back(), 0);

  // Names left out of the result still join: the same rows, without
  // their columns (and a name no column bears changes nothing).
  const std::unordered_set<std::string_view> elhagy = {"M", "A", "Q"};
  EXPECT_EQ(TobbKapcsol({&p, &q, &d}, {}, nullptr, nullptr, &elhagy).Szovegkent(),
            "(B,B)\nb2,b2\nb30,b30\nb7,b7\n");
}

// Larger tables reach the paths small ones do not: fetching ahead in the
// index, long chains of one key, keys of several columns.
TEST(TobbKapcsolTest, LargerTablesInEveryOrder) {
  std::mt19937 g(5);
  auto tabla = [&](std::vector<std::string> fejlec, int sorok, int ertekek) {
    std::vector<std::vector<std::string>> adat(sorok);
    for (auto& sor : adat)
      for (std::size_t k = 0; k < fejlec.size(); ++k) sor.push_back(std::to_string(g() % ertekek) + (g() % 2 ? "" : "'xxxxxxxx"));
    return Keszit(fejlec, adat);
  };
  const std::vector<Tabla> tablak = {tabla({"X", "Y", "Y"}, 200, 6), tabla({"Y", "Z"}, 60, 6), tabla({"Z", "X", "W"}, 50, 6)};
  const std::vector<const Tabla*> mutatok = {&tablak[0], &tablak[1], &tablak[2]};
  const std::string vart = Lassan(mutatok).Szovegkent();
  ASSERT_EQ(TobbKapcsol(mutatok, {}).Szovegkent(), vart);
  for (const std::vector<int>& sorrend : Sorrendek(3, g))
    ASSERT_EQ(TobbKapcsol(mutatok, {}, nullptr, &sorrend).Szovegkent(), vart);
}

// An index large enough to be built in parts side by side: every key's
// slot counts its positions, and its chain runs through exactly them, in
// order, on every thread count (the parts write their links apart and the
// slices put them in place).
TEST(KulcsIndexTest, LargeIndexChainsEveryKeyInOrderOnEveryThreadCount) {
  std::mt19937 g(41);
  const std::size_t n = 300000;
  std::vector<std::string> szovegek(n);
  std::vector<Cella> cellak(n);
  std::map<std::string, std::vector<std::size_t>> helyei;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned v = g() % 90000;
    szovegek[i] = v % 3 == 0 ? "long-key-cell-" + std::to_string(v) : std::to_string(v);
    helyei[szovegek[i]].push_back(i);
  }
  for (std::size_t i = 0; i < n; ++i) cellak[i] = Cella::Tarolt(szovegek[i]);
  std::vector<Sorszam> sorok(n);
  std::iota(sorok.begin(), sorok.end(), Sorszam{0});
  const Kulcs kulcs = {KulcsResz{cellak.data(), sorok.data()}};
  for (const int szalak : {1, 2, 3, 8}) {
    SzalSzamBeallit(szalak);
    const KulcsIndex index(kulcs, n);
    EXPECT_FALSE(index.Egyedi_e());
    int rossz = 0;
    for (const auto& [szoveg, vart] : helyei) {
      const std::size_t i = vart.front();
      const KulcsKep kep = KepOf(kulcs, i);
      const KulcsIndex::Hely& h = index.Keres(kulcs, i, kep, KodOf(kep));
      std::vector<std::size_t> lanc;
      for (KulcsIndex::Poz p = h.elso; p != KulcsIndex::kNincs && lanc.size() <= vart.size(); p = index.Lanc()[p])
        lanc.push_back(p);
      rossz += lanc != vart || h.darab != vart.size();
    }
    EXPECT_EQ(rossz, 0) << szalak;
  }
  SzalSzamBeallit(0);
}

// Tables large enough to be indexed in parts and joined in slices side by
// side, with a result large enough to be put into product order in slices
// (the order given backwards needs that for two tables): the same result
// on every thread count, and in every join order.
TEST(TobbKapcsolTest, SameResultOnEveryThreadCount) {
  std::mt19937 g(3);
  auto tabla = [&](std::vector<std::string> fejlec, int sorok, int ertekek) {
    std::vector<std::vector<std::string>> adat(sorok);
    for (auto& sor : adat)
      for (std::size_t k = 0; k < fejlec.size(); ++k)
        sor.push_back(std::to_string(g() % ertekek) + (g() % 4 ? "" : "'long-cell"));
    return Keszit(fejlec, adat);
  };
  const std::vector<Tabla> tablak = {tabla({"X", "Y"}, 150000, 100000), tabla({"Y", "Z"}, 140000, 100000),
                                     tabla({"Z", "W"}, 160000, 100000)};
  const std::vector<const Tabla*> mutatok = {&tablak[0], &tablak[1], &tablak[2]};
  SzalSzamBeallit(1);
  const std::vector<int> irott = {0, 1, 2};
  const Tabla irott_szerint = TobbKapcsol(mutatok, {}, nullptr, &irott);
  ASSERT_GT(irott_szerint.AdatSorok(), 80000u);  // the joins match rows
  const std::string vart = irott_szerint.Szovegkent();
  for (const int szalak : {1, 2, 3, 8}) {
    SzalSzamBeallit(szalak);
    const std::string tervezett = TobbKapcsol(mutatok, {}).Szovegkent();
    ASSERT_TRUE(tervezett == vart) << szalak << " threads, " << ElsoElteres(tervezett, vart);
    const std::vector<int> forditva = {2, 1, 0};
    const std::string visszafele = TobbKapcsol(mutatok, {}, nullptr, &forditva).Szovegkent();
    ASSERT_TRUE(visszafele == vart) << szalak << " threads, " << ElsoElteres(visszafele, vart);
  }
  SzalSzamBeallit(0);
}

// The product of the tables in order followed by the selection of equal
// names, built row by row: each table's rows are found by the cells its
// names share with the tables before it. For tables whose names do not
// repeat within one table.
std::string LancLassan(const std::vector<const Tabla*>& tablak) {
  std::vector<std::string> fejlec;
  std::vector<std::vector<int>> elozo;  // per table, per column: the earlier column of its name, or -1
  std::vector<std::map<std::vector<std::string>, std::vector<int>>> sorai;  // per table: its rows by that key
  for (const Tabla* t : tablak) {
    std::vector<int> e;
    for (int k = 0; k < t->oszlop_szam; ++k) {
      const std::string nev(t->cella[k].nev.Szoveg());
      const auto hol = std::find(fejlec.begin(), fejlec.end(), nev);
      e.push_back(hol == fejlec.end() ? -1 : static_cast<int>(hol - fejlec.begin()));
    }
    for (int k = 0; k < t->oszlop_szam; ++k) fejlec.emplace_back(t->cella[k].nev.Szoveg());
    auto& sorok = sorai.emplace_back();
    for (std::int64_t r = 1; r < t->sor_szam; ++r) {
      std::vector<std::string> kulcs;
      for (int k = 0; k < t->oszlop_szam; ++k)
        if (e[k] >= 0) kulcs.emplace_back(t->cella[k].adat->at(r - 1).Szoveg());
      sorok[kulcs].push_back(static_cast<int>(r));
    }
    elozo.push_back(std::move(e));
  }
  std::vector<std::vector<std::string>> ki;
  std::vector<std::string> sor;
  std::function<void(std::size_t)> tovabb = [&](std::size_t i) {
    if (i == tablak.size()) {
      ki.push_back(sor);
      return;
    }
    const Tabla& t = *tablak[i];
    std::vector<std::string> kulcs;
    for (int k = 0; k < t.oszlop_szam; ++k)
      if (elozo[i][k] >= 0) kulcs.push_back(sor[elozo[i][k]]);
    const auto talalt = sorai[i].find(kulcs);
    if (talalt == sorai[i].end()) return;
    for (const int r : talalt->second) {
      for (int k = 0; k < t.oszlop_szam; ++k) sor.emplace_back(t.cella[k].adat->at(r - 1).Szoveg());
      tovabb(i + 1);
      sor.resize(sor.size() - t.oszlop_szam);
    }
  };
  tovabb(0);
  return Keszit(fejlec, ki).Szovegkent();
}

// A chain s-b-c-d whose partial results stay far smaller than the tables
// they join next, which are then run past the partial result's index (its
// rows share keys, and so do the table's): on keys of one column and of
// two, short and long cells, in the planner's order and in several given
// ones, on every thread count.
TEST(TobbKapcsolTest, SmallPartialResultsAgainstLargeTables) {
  std::mt19937 g(23);
  auto cella = [&](unsigned tartomany) {
    const unsigned v = g() % tartomany;
    return v % 4 == 3 ? "long-cell-" + std::to_string(v) : std::to_string(v);
  };
  auto tabla = [&](std::vector<std::string> fejlec, int sorok, std::vector<unsigned> tartomanyok) {
    std::vector<std::vector<std::string>> adat(sorok);
    for (auto& sor : adat)
      for (unsigned t : tartomanyok) sor.push_back(cella(t));
    return Keszit(fejlec, adat);
  };
  const std::vector<Tabla> tablak = {tabla({"X"}, 40, {30}), tabla({"X", "Y"}, 80000, {10000, 100000}),
                                     tabla({"Y", "Z", "W"}, 80000, {100000, 100, 10}),
                                     tabla({"Z", "W", "V"}, 70000, {100, 10, 1000})};
  const std::vector<const Tabla*> mutatok = {&tablak[0], &tablak[1], &tablak[2], &tablak[3]};
  const std::string vart = LancLassan(mutatok);
  ASSERT_GT(vart.size(), 10000u);  // every step matches rows
  const std::vector<std::vector<int>> sorrendek = {{0, 1, 2, 3}, {1, 0, 2, 3}};
  for (const int szalak : {1, 2, 3}) {
    SzalSzamBeallit(szalak);
    ASSERT_EQ(TobbKapcsol(mutatok, {}).Szovegkent(), vart) << szalak;
    for (const std::vector<int>& sorrend : sorrendek)
      ASSERT_EQ(TobbKapcsol(mutatok, {}, nullptr, &sorrend).Szovegkent(), vart) << szalak << " " << sorrend[0];
  }
  SzalSzamBeallit(0);
}

}  // namespace
