// Rule evaluation, checked on the tables as they stand after evaluation and
// before the final sort, where the order of the derived rows still shows.
#include "szabaly/kiertekeles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kb_file/kb_file.h"
#include "veletlen_kb.h"
#include "tabla/store.h"
#include "alap/szalak.h"
#include "text_split/text_split.h"

namespace {

const char* const kTablak = "p(A,B)\n1,2\n3,4\n\nq(E,F)\n2,x\n2,y\n4,z\n\n";

// Evaluates `szabalyok_szoveg` (rule lines) over p and q, and returns the
// tables after the last rule, unsorted, from index `tol` on.
std::string Kiertekel(const std::string& szabalyok_szoveg, int tol = 2) {
  TarakUrit();
  TudasbazisOlvas(szabalyok_szoveg + "\n" + kTablak);
  Tabla munka_tabla, seged_tabla;
  SzabalyokKiertekel(munka_tabla, seged_tabla);
  std::string ki;
  for (int i = tol; i < tabla_szam; ++i) ki += tabla[i].Szovegkent();
  return ki;
}

TEST(KiertekelesTest, RulesOverTwoTables) {
  const struct {
    const char* szabalyok;
    const char* tablak;
  } esetek[] = {
      {"r(X,Z)<-p(X,Y),q(Y,Z)\n", "r(X,Z)\n1,x\n1,y\n3,z\n"},
      {"r(X,Z)<-p(X,Y),q(Y,Z)\nr(Y,W)<-q(Y,W),Y>3\n", "r(Y,W)\n4,z\n1,x\n1,y\n3,z\n"},
      {"s(X,V)<-p(X,Y),V='k'\n", "s(X,V)\n1,'k'\n3,'k'\n"},
      {"s(X,V)<-V='k',p(X,Y)\n", "s(X,V)\n1,'k'\n3,'k'\n"},
      {"t(X)<-p(X,Y),Y=4\n", "t(X)\n3\n"},
      {"u(X,W)<-p(X,Y),W=Y\n", "u(X,W)\n1,2\n3,4\n"},
      {"w(Z,X)<-p(X,Z)\n", "w(Z,X)\n2,1\n4,3\n"},
      {"v(X,'a')<-p(X,Y)\n", "v(X)\n1\n3\n"},
      {"v('a')<-p(X,Y)\n", "v()\n\n\n"},
      {"e(3,Y)<-p(3,Y)\n", "e(3,Y)\n3,4\n"},
      {"v(X,X)<-p(X,Y)\n", "v(X,X)\n1,1\n3,3\n"},
      {"v(X,,Y)<-p(X,Y)\n", "v(X)\n1\n3\n"},
      {"e(Y)<-p(3,Y)\n", "e(Y)\n4\n"},
      {"f(X,Z)<-p(X,Y),p(Y,Z)\n", "f(X,Z)\n"},
      {"g(X)<-p(X,Y),Y<3\n", "g(X)\n1\n"},
      {"h(X)<-p(h,X)\n", "h(h,X)\n1,2\n3,4\n"},
      {"a(X,Z)<-p(X,Y),q(Y,Z),Z>x\n", "a(X,Z)\n1,y\n3,z\n"},
      {"a(X,Z)<-p(X,Y),q(Y,Z),Z>'x'\n", "a(X,Z)\n1,x\n1,y\n3,z\n"},  // x > 'x' as text
      {"z(X,Y)<-p(X,Y),Y=04\n", "z(X,Y)\n"},
      {"n(X,E)<-p(X,Y),q(E,F),X<2,F='y'\n", "n(X,E)\n"},  // the apostrophes are text
      {"n(X,E)<-p(X,Y),q(E,F),X<2,F=y\n", "n(X,E)\n1,2\n"},
  };
  for (const auto& e : esetek) EXPECT_EQ(Kiertekel(e.szabalyok), e.tablak) << e.szabalyok;
}

TEST(KiertekelesTest, MergeTakesTheResultsHeaderAndPutsItsRowsFirst) {
  EXPECT_EQ(Kiertekel("p(X,Y)<-q(X,Y)\n", 0), "p(X,Y)\n2,x\n2,y\n4,z\n1,2\n3,4\nq(E,F)\n2,x\n2,y\n4,z\n");
  // Rules run once, in order: the second sees the first's rows, the first
  // never sees the second's.
  EXPECT_EQ(Kiertekel("b(X)<-c(X)\nc(X)<-p(X,Y)\nd(X)<-c(X)\n"), "b(X)\nc(X)\n1\n3\nd(X)\n1\n3\n");
  // A recursive rule adds the rows of one step.
  EXPECT_EQ(Kiertekel("p(X,Z)<-p(X,Y),p(Y,Z)\n", 0).substr(0, 7), "p(X,Z)\n");
}

TEST(KiertekelesTest, TwoStoredTablesOfOneName) {
  TarakUrit();
  TudasbazisOlvas("k(X)<-p(X,Y)\np(A)<-k(A)\n\np(A,B)\n1,2\n\np(C,D)\n7,8\n\n");
  Tabla munka_tabla, seged_tabla;
  SzabalyokKiertekel(munka_tabla, seged_tabla);
  ASSERT_EQ(tabla_szam, 3);
  EXPECT_EQ(tabla[2].Szovegkent(), "k(X)\n1\n");  // reads the first p only
  EXPECT_EQ(tabla[0].Szovegkent(), "p(A)\n1\n1\n");  // both p receive the rows
  EXPECT_EQ(tabla[1].Szovegkent(), "p(A)\n1\n7\n");
}

// Where the rule leaves the outcome open, this is what the program does.
TEST(KiertekelesTest, CasesWithoutAnObviousOutcome) {
  const struct {
    const char* szabalyok;
    const char* tablak;
  } esetek[] = {
      // A relation no table bears binds like a table without data rows.
      {"m(X)<-nincs(X)\n", "m(X)\n"},
      {"m(X,Y)<-p(X,Y),X=f(Y)\n", "m(X,Y)\n"},
      // Without relation atoms the work starts from one row of no columns.
      {"c(X)<-X='a'\n", "c(X)\n'a'\n"},
      {"c(X,Y)<-Y=X,X=5\n", "c(X,Y)\n5,5\n"},
      {"c\n", "c()\n\n"},
      {"c(X)<-X>3\n", "c()\n\n"},
      // Terms beyond the table's width bind empty cells.
      {"m(X,Y,Z)<-p(X,Y,Z)\n", "m(X,Y,Z)\n1,2,\n3,4,\n"},
      {"m(X)<-p(X,Y,'z')\n", "m(X)\n"},
      // X=X copies the column and keeps every row.
      {"m(X)<-p(X,Y),X=X\n", "m(X)\n1\n3\n"},
      // An "=" atom whose variable never gets a column filters in phase 3.
      // (as a text comparison with the literal W or y)
      {"m(X)<-p(X,Y),X=W\n", "m(X)\n"},
      {"m(X,Y)<-q(X,Y),Y=y\n", "m(X,Y)\n2,y\n"},
      {"m(V)<-p(X,Y),V=W,W=Y\n", "m(V)\n2\n4\n"},
      // =5 makes a column with an empty name, which the head's end picks.
      {"m(X)<-p(X,Y),=5\n", "m(X,)\n1,5\n3,5\n"},
  };
  for (const auto& e : esetek) EXPECT_EQ(Kiertekel(e.szabalyok), e.tablak) << e.szabalyok;
}

TEST(KiertekelesTest, EqualityAtomsAreDoneOnlyWhenApplied) {
  TarakUrit();
  TudasbazisOlvas("m(X)<-p(X,Y),X=W,V=3,Y<9\n\np(A,B)\n1,2\n\n");
  Tabla munka_tabla, seged_tabla;
  SzabalyokKiertekel(munka_tabla, seged_tabla);
  const Szabaly& sz = szabalyok[0];
  EXPECT_FALSE(sz.torzs[0].kesz);
  EXPECT_FALSE(sz.torzs[1].kesz);
  EXPECT_TRUE(sz.torzs[2].kesz);
  EXPECT_FALSE(sz.torzs[3].kesz);
}

}  // namespace

// ---- Evaluation against a slow, literal one on random knowledge bases ----

namespace {

// Rule evaluation done the obvious way: bound atoms multiplied with the
// plain product, every selection applied on the whole product, every merge
// a union into the stored table at once; then, with `normalizal`, every
// table sorted and de-duplicated.
void LassanKiertekel(bool normalizal = true) {
  Tabla munka_tabla, seged_tabla;
  for (int sz = 0; sz < szabaly_szam; ++sz) {
    Szabaly& szabaly = szabalyok[sz];
    bool kotve = false;
    for (const Torzs& atom : szabaly.torzs) {
      if (!RelacioAtom_e(atom.szoveg)) continue;
      std::string masolat = atom.szoveg, nev;
      Szetvag(masolat, nev);
      const int index = TablaKeres(nev);
      if (index >= 0) {
        seged_tabla = tabla[index];
      } else {
        seged_tabla = Tabla();
        seged_tabla.sor_szam = 1;
      }
      seged_tabla.Szures_szabaly(atom.szoveg);
      if (kotve) {
        munka_tabla = seged_tabla.Osszeszoroz(munka_tabla, seged_tabla);
      } else {
        munka_tabla = seged_tabla;
        kotve = true;
      }
    }
    if (!kotve) {
      munka_tabla = Tabla();
      munka_tabla.sor_szam = 2;
    }
    std::string bal, op, jobb;
    for (bool alkalmazott = true; alkalmazott;) {
      alkalmazott = false;
      for (Torzs& atom : szabaly.torzs) {
        if (atom.kesz || RelacioAtom_e(atom.szoveg)) continue;
        OperatortKi(atom.szoveg, bal, op, jobb);
        if (op != "=") continue;
        std::shared_ptr<OszlopAdat> adat;
        if (!Valtozo_e(jobb)) {
          adat = std::make_shared<OszlopAdat>(munka_tabla.AdatSorok(), SzovegTar::Felvesz(jobb));
        } else {
          const int k = [&] {
            int utolso = -1;
            for (int i = 0; i < munka_tabla.oszlop_szam; ++i)
              if (munka_tabla.cella[i].nev.Szoveg() == jobb) utolso = i;
            return utolso;
          }();
          if (k < 0) continue;
          adat = std::make_shared<OszlopAdat>(*munka_tabla.cella[k].adat);
        }
        munka_tabla.OszlopHozzaad(SzovegTar::Felvesz(bal), adat);
        atom.kesz = true;
        munka_tabla.Rosszat_ki();
        alkalmazott = true;
      }
    }
    for (const Torzs& atom : szabaly.torzs) {
      if (atom.kesz) continue;
      munka_tabla.Szures(atom.szoveg);
      munka_tabla.Rosszat_ki();
    }
    seged_tabla = Tabla();
    seged_tabla.sor_szam = munka_tabla.sor_szam;
    std::string fej = szabaly.fej, token;
    do {
      Szetvag(fej, token);
      const int k = munka_tabla.OszlopKeres(token);
      if (k >= 0) seged_tabla.OszlopHozzaad(munka_tabla.cella[k].nev, munka_tabla.cella[k].adat);
    } while (!token.empty());
    fej = szabaly.fej;
    Szetvag(fej, token);
    bool volt = false;
    for (int i = 0; i < tabla_szam; ++i) {
      if (tabla[i].nev != token) continue;
      tabla[i] = tabla[i] + seged_tabla;
      volt = true;
    }
    if (!volt) TablaFelvesz(token, seged_tabla);
  }
  if (!normalizal) return;
  for (int i = 0; i < tabla_szam; ++i) {
    tabla[i].Rendez();
    tabla[i].Redukal();
  }
}

TEST(KiertekelesTest, MatchesLiteralEvaluationOnRandomKnowledgeBases) {
  std::mt19937 g(2024);
  int szarmaztatott = 0;  // cases where some rule derived rows
  for (int i = 0; i < 5000; ++i) {
    const std::string kb = VeletlenTudasbazis(g);
    TarakUrit();
    TudasbazisOlvas(kb);
    LassanKiertekel();
    const std::string vart = EredmenySzoveg();
    TarakUrit();
    TudasbazisOlvas(kb);
    Tabla munka_tabla, seged_tabla;
    SzabalyokKiertekel(munka_tabla, seged_tabla);
    TablakNormalizal();
    ASSERT_EQ(EredmenySzoveg(), vart) << kb;
    std::int64_t sorok = 0;
    for (int t = 0; t < tabla_szam; ++t) sorok += tabla[t].sor_szam - 1;
    TarakUrit();
    TudasbazisOlvas(kb);
    TablakNormalizal();
    for (int t = 0; t < tabla_szam; ++t) sorok -= tabla[t].sor_szam - 1;
    szarmaztatott += sorok > 0;
  }
  // The generator is only useful while rules often derive something.
  EXPECT_GT(szarmaztatott, 1000) << szarmaztatott;  // about a quarter
  TarakUrit();
}

// The plans are compiled from the texts and the headers alone, before any
// row is read: the store that evaluation leaves must be the one they foretell
// (which tables exist, each one's width, the tables rules add).
TEST(KiertekelesTest, PlansForetellTheStoreEvaluationLeaves) {
  std::mt19937 g(31);
  for (int i = 0; i < 3000; ++i) {
    const std::string kb = VeletlenTudasbazis(g);
    TarakUrit();
    TudasbazisOlvas(kb);
    const std::vector<SzabalyTerv> tervek = SzabalyokTervez();
    std::vector<std::pair<std::string, int>> fejek;
    for (int t = 0; t < tabla_szam; ++t) fejek.emplace_back(tabla[t].nev, tabla[t].oszlop_szam);
    for (const SzabalyTerv& terv : tervek) {
      for (const KotottAtom& k : terv.kotott) {
        int index = -1;
        for (int t = 0; t < static_cast<int>(fejek.size()) && index < 0; ++t)
          if (fejek[t].first == k.tabla_nev) index = t;
        ASSERT_EQ(k.tabla_index, index) << kb;
        if (index >= 0) {
          ASSERT_EQ(k.tabla_szelesseg, fejek[index].second) << kb;
        }
      }
      const int szelesseg = static_cast<int>(terv.vetites.size());
      if (terv.uj_index >= 0) {
        ASSERT_EQ(terv.uj_index, static_cast<int>(fejek.size())) << kb;
        fejek.emplace_back(terv.cel_nev, szelesseg);
      }
      for (int t : terv.cel_indexek) fejek[t].second = szelesseg;
    }
    Tabla munka_tabla, seged_tabla;
    SzabalyokKiertekel(munka_tabla, seged_tabla);
    ASSERT_EQ(tabla_szam, static_cast<int>(fejek.size())) << kb;
    for (int t = 0; t < tabla_szam; ++t) {
      ASSERT_EQ(tabla[t].nev, fejek[t].first) << kb;
      ASSERT_EQ(tabla[t].oszlop_szam, fejek[t].second) << kb;
    }
  }
  TarakUrit();
}

// Every table as it stands, unsorted: the order of rows shows.
std::string TablakSzovege() {
  std::string ki;
  for (int i = 0; i < tabla_szam; ++i) ki += tabla[i].Szovegkent();
  return ki;
}

// The knowledge base with the atoms of every rule in a random order.
std::string AtomokatKever(const std::string& kb, std::mt19937& g) {
  std::string ki, sor;
  std::size_t eleje = 0;
  for (;;) {
    const std::size_t vege = kb.find('\n', eleje);
    sor = kb.substr(eleje, vege - eleje);
    if (sor.empty()) break;
    std::string fej, torzs, atom;
    SzabalySzet(sor, fej, torzs);
    std::vector<std::string> atomok;
    do {
      TorzsSzet(torzs, atom);
      atomok.push_back(atom);
    } while (!torzs.empty());
    std::shuffle(atomok.begin(), atomok.end(), g);
    ki += fej + "<-";
    for (std::size_t a = 0; a < atomok.size(); ++a) ki += (a ? "," : "") + atomok[a];
    ki += "\n";
    eleje = vege + 1;
  }
  return ki + kb.substr(eleje);
}

// Evaluates `kb` both ways and compares every table before the final sort,
// where the order of the derived rows still shows.
void Osszevet(const std::string& kb) {
  TarakUrit();
  TudasbazisOlvas(kb);
  LassanKiertekel(false);
  const std::string vart = TablakSzovege();
  TarakUrit();
  TudasbazisOlvas(kb);
  Tabla munka_tabla, seged_tabla;
  SzabalyokKiertekel(munka_tabla, seged_tabla);
  ASSERT_EQ(TablakSzovege(), vart) << kb;
}

TEST(KiertekelesTest, EveryOrderOfTheAtomsMatchesLiteralEvaluationBeforeSorting) {
  std::mt19937 g(77);
  for (int i = 0; i < 1500; ++i) {
    const std::string kb = VeletlenTudasbazis(g);
    Osszevet(kb);
    for (int k = 0; k < 3; ++k) Osszevet(AtomokatKever(kb, g));
  }
  TarakUrit();
}

// Rules of 6 to 10 relation atoms, shaped as chains, stars and cycles, with
// an "=" atom tying two variables now and then, over small tables.
TEST(KiertekelesTest, LongRulesMatchLiteralEvaluation) {
  std::mt19937 g(31);
  for (int eset = 0; eset < 60; ++eset) {
    const int atomok_szama = 6 + g() % 5;
    const int sorok = atomok_szama >= 9 ? 2 + g() % 2 : 2 + g() % 3;
    std::string tablak;
    for (int t = 0; t < 3; ++t) {
      tablak += "p" + std::to_string(t) + "(a,b)\n";
      for (int s = 0; s < sorok; ++s) tablak += std::to_string(g() % 3) + "," + std::to_string(g() % 3) + "\n";
      tablak += "\n";
    }
    auto v = [](int i) { return "X" + std::to_string(i); };
    std::vector<std::string> atomok;
    const int alak = g() % 3;  // chain, star, cycle
    for (int a = 0; a < atomok_szama; ++a) {
      const std::string tabla = "p" + std::to_string(g() % 3);
      const int tol = alak == 1 ? 0 : a;
      const int ig = alak == 2 && a == atomok_szama - 1 ? 0 : a + 1;
      atomok.push_back(tabla + "(" + v(tol) + "," + v(ig) + ")");
    }
    if (g() % 2) atomok.push_back(v(g() % atomok_szama) + "=" + v(g() % atomok_szama));
    std::shuffle(atomok.begin(), atomok.end(), g);
    std::string szabaly = "r(" + v(0) + "," + v(atomok_szama / 2) + ")<-";
    for (std::size_t a = 0; a < atomok.size(); ++a) szabaly += (a ? "," : "") + atomok[a];
    Osszevet(szabaly + "\n\n" + tablak);
  }
  TarakUrit();
}

// Normalisation runs on every thread: the result is the same bytes for
// every thread count. Some knowledge bases carry a table large enough to
// be sorted across the threads.
TEST(KiertekelesTest, SameResultOnEveryThreadCount) {
  std::mt19937 g(606);
  for (int i = 0; i < 300; ++i) {
    std::string kb = VeletlenTudasbazis(g);
    if (i % 100 == 0) {
      kb += "n(a,b)\n";
      for (int s = 0; s < 70000; ++s) kb += "'k" + std::to_string(g() % 3000) + "," + std::to_string(g() % 30) + "\n";
      kb += "\n";
    }
    std::string egy_szalon;
    for (const int szalak : {1, 2, 3, 8}) {
      SzalSzamBeallit(szalak);
      TarakUrit();
      TudasbazisOlvas(kb);
      Tabla munka_tabla, seged_tabla;
      SzabalyokKiertekel(munka_tabla, seged_tabla);
      TablakNormalizal();
      if (szalak == 1) egy_szalon = EredmenySzoveg();
      else ASSERT_EQ(EredmenySzoveg(), egy_szalon) << szalak << " threads:\n" << kb.substr(0, 2000);
    }
  }
  SzalSzamBeallit(0);
  TarakUrit();
}

// Large tables that no rule names are normalised as they are read, the
// others after the rules; the result is the same as normalising all at the
// end. Rows that join to the same key ("x,yz" and "xy,z") keep the order in
// which they came, and two blocks of one name stay two tables.
// The result of `kb` evaluated and normalised the plain way: every table
// normalised after the last rule. The stored tables stay for inspection.
std::string Vegeredmeny(const std::string& kb) {
  TarakUrit();
  TudasbazisOlvas(kb);
  Tabla munka_tabla, seged_tabla;
  SzabalyokKiertekel(munka_tabla, seged_tabla);
  TablakNormalizal();
  return EredmenySzoveg();
}

TEST(KiertekelesTest, TablesNoRuleNamesAreNormalisedAsTheyAreRead) {
  std::mt19937 g(77);
  auto blokk = [&](const std::string& fejlec, int sorok) {
    std::string b = fejlec + "\n";
    for (int s = 0; s < sorok; ++s) {
      switch (g() % 4) {
        case 0: b += "x,yz\n"; break;
        case 1: b += "xy,z\n"; break;
        default: b += std::to_string(g() % 2000) + "," + std::to_string(g() % 7) + "\n";
      }
    }
    return b + "\n";
  };
  // a: read by a rule; h: a rule's head; b (twice) and the small c: named
  // by none.
  const std::string kb = "h(X,Y)<-a(X,Y),X>1900\nh(X,Y)<-k(X,Y)\n\n" + blokk("a(P,Q)", 70000) + blokk("b(P,Q)", 70000) +
                         blokk("h(P,Q)", 70000) + blokk("b(R,S)", 66000) + blokk("c(P,Q)", 5000);
  const std::string vart = Vegeredmeny(kb);
  Tabla munka_tabla, seged_tabla;
  for (const int szalak : {1, 3}) {
    SzalSzamBeallit(szalak);
    TarakUrit();
    TablaKeszJelez(KorainNormalizal);
    TudasbazisOlvas(kb);
    TablaKeszJelez(nullptr);
    std::vector<std::int64_t> olvasva;
    for (int t = 0; t < tabla_szam; ++t) olvasva.push_back(tabla[t].AdatSorok());
    EXPECT_EQ(olvasva, (std::vector<std::int64_t>{70000, olvasva[1], 70000, olvasva[3], 5000}));
    EXPECT_LT(olvasva[1], 20000);  // at most 14002 distinct rows
    EXPECT_LT(olvasva[3], 20000);
    SzabalyokKiertekel(munka_tabla, seged_tabla);
    TablakNormalizal();
    ASSERT_EQ(EredmenySzoveg(), vart) << szalak << " threads";
  }
  SzalSzamBeallit(0);
  TarakUrit();
}

// With SzabalyUtanNormalizal, a large table is normalised as soon as the
// last rule naming it has run. Each block ends in "x,yz,1" and "xy,z,0",
// rows whose keys tie once the last cell is projected away: a table
// normalised while a later rule still projects it would put them the other
// way round in that rule's result. a: read by rules 2 and 4; b: read by
// rule 1 only; h: written by rules 1 and 3, read by 5; g: made by rule 2,
// read by 6; k and m: made last; c: below the size, normalised at the end;
// a second table named b, after c, read by no rule (the first of a name is
// the one bound) but normalised with the first.
TEST(KiertekelesTest, TablesAreNormalisedAfterTheLastRuleNamingThem) {
  std::mt19937 g(91);
  auto blokk = [&](const std::string& fejlec, int sorok) {
    std::string b = fejlec + "\n";
    for (int s = 0; s < sorok; ++s)
      b += std::to_string(g() % 300) + "," + std::to_string(g() % 7) + "," + std::to_string(g() % 3) + "\n";
    return b + "x,yz,1\nxy,z,0\n\n";
  };
  const std::string kb =
      "h(X,Y,Z)<-b(X,Y,Z)\ng(X,Y,Z)<-a(X,Y,Z),Z<2\nh(X,Y,Z)<-c(X,Y,Z)\nk(X,Y)<-a(X,Y,Z)\n"
      "m(X,Y)<-h(X,Y,Z)\nm(X,Y)<-g(X,Y,Z)\n\n" +
      blokk("a(P,Q,R)", 120000) + blokk("b(P,Q,R)", 70000) + blokk("c(P,Q,R)", 5000) + blokk("b(P,Q,R)", 70000);
  const std::string vart = Vegeredmeny(kb);
  Tabla munka_tabla, seged_tabla;
  std::vector<std::int64_t> vegso;
  for (int t = 0; t < tabla_szam; ++t) vegso.push_back(tabla[t].AdatSorok());
  ASSERT_EQ(tabla_szam, 8);
  SzabalyUtanNormalizal(true);
  for (const int szalak : {1, 3}) {
    SzalSzamBeallit(szalak);
    TarakUrit();
    TudasbazisOlvas(kb);
    SzabalyokKiertekel(munka_tabla, seged_tabla);
    for (int t = 0; t < tabla_szam; ++t) {
      if (tabla[t].nev == "c") {
        EXPECT_EQ(tabla[t].AdatSorok(), 5002);
      } else {
        EXPECT_EQ(tabla[t].AdatSorok(), vegso[t]) << tabla[t].nev;
      }
    }
    TablakNormalizal();
    ASSERT_EQ(EredmenySzoveg(), vart) << szalak << " threads";
  }
  SzabalyUtanNormalizal(false);
  SzalSzamBeallit(0);
  TarakUrit();
}

}  // namespace
