// kbcheck --why over random knowledge bases: every row of the result is
// explained, at every level down to stored rows, and a row that is not in
// the result is not.
#include "ellenorzes/miert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kb_file/kb_file.h"
#include "szabaly/kiertekeles.h"
#include "tabla/store.h"
#include "temp_nev.h"
#include "veletlen_kb.h"

namespace {

// The first rows of every table of the result as kbcheck --why takes them,
// with their table's name.
std::vector<std::pair<std::string, std::string>> EredmenySorok(const std::string& kb) {
  TarakUrit();
  TudasbazisOlvas(kb);
  Tabla munka_tabla, seged_tabla;
  SzabalyokKiertekel(munka_tabla, seged_tabla);
  TablakNormalizal();
  std::vector<std::pair<std::string, std::string>> sorok;
  for (int t = 0; t < tabla_szam; ++t)
    for (std::size_t r = 0; r < tabla[t].AdatSorok(); ++r) {
      std::string sor = tabla[t].nev;
      for (int c = 0; c < tabla[t].oszlop_szam; ++c)
        sor += (c == 0 ? "(" : ",") + std::string((*tabla[t].cella[c].adat)[r].Szoveg());
      if (tabla[t].oszlop_szam > 0) sor += ")";
      if (r < 4) sorok.emplace_back(tabla[t].nev, sor);  // a few of each table
    }
  TarakUrit();
  return sorok;
}

TEST(MiertTest, EveryRowOfTheResultIsExplainedDownToStoredRowsAndNoOtherRowIs) {
  const std::string fajl = TempNev("miert_test", ".kb");
  std::mt19937 g(5);
  int magyarazott = 0, szarmaztatott = 0, hianyzo = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string kb = VeletlenTudasbazis(g);
    std::ofstream(fajl, std::ios::binary) << kb;
    const auto sorok = EredmenySorok(kb);
    const std::set<std::string> benne = [&] {
      std::set<std::string> s;
      for (const auto& p : sorok) s.insert(p.second);
      return s;
    }();
    const MiertKorlat korlat{20, 1000};
    for (std::size_t k = 0; k < sorok.size(); ++k) {
      std::string ki;
      TarakUrit();
      ASSERT_EQ(SorMagyaraz(fajl, sorok[k].second, korlat, ki), 0) << kb << sorok[k].second << "\n" << ki;
      ASSERT_EQ(ki.find("(no derivation found)"), std::string::npos) << kb << ki;
      ASSERT_EQ(ki.find("left out"), std::string::npos) << kb << ki;
      ++magyarazott;
      szarmaztatott += ki.find(": rule ") != std::string::npos;
      // The same row with one cell changed, or one cell more.
      for (const std::string& masik : {sorok[k].second + "x", sorok[k].first + "(zz)"}) {
        if (benne.count(masik) != 0) continue;
        TarakUrit();
        ASSERT_EQ(SorMagyaraz(fajl, masik, korlat, ki), 1) << kb << masik << "\n" << ki;
        ASSERT_NE(ki.find(" is not in the result\n"), std::string::npos) << ki;
        ++hianyzo;
      }
    }
  }
  TarakUrit();
  std::remove(fajl.c_str());
  // The generator is only useful while many rows come from rules.
  EXPECT_GT(szarmaztatott, 200) << szarmaztatott << " of " << magyarazott;  // about 330
  EXPECT_GT(hianyzo, 500);
}

}  // namespace
