// The relation table: assignment, dump, binding, filters, product, join,
// union, sorting and de-duplication.
#include "tabla/tabla.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "alap/szalak.h"
#include "tabla_helpers.h"

namespace {

// A cell's text, copied (a short text lives in the cell itself).
std::string CellaSzoveg(const Cella& c) { return std::string(c.Szoveg()); }

// Column B mixes the kinds of term that binding has to tell apart: a quoted text, a bare text, 5,
// 05, 0 and a negative number. Column A numbers the rows 1 to 6, so an expected dump shows which
// rows survived. Each call builds a new table, so a test can change its own freely.
Tabla P() { return Keszit({"A", "B", "C"}, {{"1", "'a", "x"}, {"2", "a", "y"}, {"3", "5", "z"},
                                            {"4", "05", "w"}, {"5", "0", "v"}, {"6", "-3", "u"}}); }

// The dump prints the header line even for a table with nothing in it. Rows without columns still
// print as one empty line each, so two data rows give "()" and two blank lines.
TEST(TablaTest, NewTableIsEmptyAndDumpsParentheses) {
  Tabla t;
  EXPECT_EQ(t.sor_szam, 0);
  EXPECT_EQ(t.oszlop_szam, 0);
  EXPECT_EQ(t.Szovegkent(), "()\n");
  EXPECT_EQ(OszlopNelkul(2).Szovegkent(), "()\n\n\n");
}

// The target starts wider and longer than the source, so any cell left over from the old 4 by 4
// contents would show up in the dump.
TEST(TablaTest, AssignmentCopiesCellsAndCountsButNotName) {
  Tabla cel = Keszit({"a", "b", "c", "d"}, {{"1", "2", "3", "4"}, {"5", "6", "7", "8"},
                                            {"1", "1", "1", "1"}, {"2", "2", "2", "2"}}, "cel");
  const Tabla forras = Keszit({"x", "y"}, {{"p", "q"}, {"r", "s"}}, "forras");
  cel = forras;
  EXPECT_EQ(cel.nev, "cel");
  EXPECT_EQ(cel.Szovegkent(), "cel(x,y)\np,q\nr,s\n");

  const Tabla& ugyanaz = cel;  // through a reference: compilers rightly flag a plain x = x
  cel = ugyanaz;                // self-assignment changes nothing
  EXPECT_EQ(cel.Szovegkent(), "cel(x,y)\np,q\nr,s\n");

  // Assigning an empty table must bring both counts down to 0, including the header row that
  // sor_szam counts.
  cel = Tabla();
  EXPECT_EQ(cel.sor_szam, 0);
  EXPECT_EQ(cel.oszlop_szam, 0);
}

// Szures changes its table in place, so filtering the copy must not write through to the columns
// it got from the original. A>4 keeps rows 5 and 6, which with the header makes sor_szam 3.
TEST(TablaTest, CopiesShareDataUntilOneChanges) {
  Tabla eredeti = P();
  Tabla masolat;
  masolat = eredeti;
  masolat.Szures("A>4");
  EXPECT_EQ(masolat.sor_szam, 3);
  EXPECT_EQ(eredeti.Szovegkent(), P().Szovegkent());
}

// The capture has to begin before Kiir() writes; reading the captured text also ends the capture.
TEST(TablaTest, KiirFlushesTheDumpToStandardOutput) {
  testing::internal::CaptureStdout();
  Keszit({"a", "b"}, {{"1", "2"}}, "t").Kiir();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "t(a,b)\n1,2\n");
}

// Terms pair with columns by position and become the new header. 'a, 5, 0 and 2 also select equal
// cells (5 does not match 05), while -3 and 00 keep all six rows. Binding stops at an empty term,
// so p(X,,Y) yields one column, and p() yields none but keeps its six rows. A fourth term runs
// past the last column: a variable there gets empty cells, and the constant 'w matches no row.
TEST(SzuresSzabalyTest, BindsTermsAndSelectsConstants) {
  const struct {
    const char* atom;
    const char* ki;
  } esetek[] = {
      {"p(X,Y)", "(X,Y)\n1,'a\n2,a\n3,5\n4,05\n5,0\n6,-3\n"},
      {"p(X,'a)", "(X,'a)\n1,'a\n"},
      {"p(X,5)", "(X,5)\n3,5\n"},
      {"p(X,0)", "(X,0)\n5,0\n"},
      {"p(X,-3)", "(X,-3)\n1,'a\n2,a\n3,5\n4,05\n5,0\n6,-3\n"},
      {"p(X,00)", "(X,00)\n1,'a\n2,a\n3,5\n4,05\n5,0\n6,-3\n"},
      {"p()", "()\n\n\n\n\n\n\n"},
      {"p(X,,Y)", "(X)\n1\n2\n3\n4\n5\n6\n"},
      {"p(X,Y,Z,W)", "(X,Y,Z,W)\n1,'a,x,\n2,a,y,\n3,5,z,\n4,05,w,\n5,0,v,\n6,-3,u,\n"},
      {"p(X,Y,Z,'w)", "(X,Y,Z,'w)\n"},
      {"p(2,Y,y)", "(2,Y,y)\n2,a,y\n"},
  };
  // Szures_szabaly rewrites the table in place, so each atom needs a fresh one.
  for (const auto& e : esetek) {
    Tabla t = P();
    t.Szures_szabaly(e.atom);
    EXPECT_EQ(t.Szovegkent(), e.ki) << e.atom;
  }
}

// With no data rows the constant has nothing to select, yet the header must still be replaced by
// the terms.
TEST(SzuresSzabalyTest, HeaderOnlyTableKeepsOnlyTheNewHeader) {
  Tabla t = Keszit({"A", "B"}, {});
  t.Szures_szabaly("p(X,'a)");
  EXPECT_EQ(t.Szovegkent(), "(X,'a)\n");
}

// The right side decides the comparison: 10, 0 and -1 compare as numbers, 'b, 00, =5 and Y as
// bytes. X<'b therefore keeps only 'a, because digits, "-" and "=" all sort after the apostrophe.
// X<Y keeps all eight rows since every X cell sorts below the letter Y. An atom without an
// operator, or naming a column the table lacks, filters nothing.
TEST(SzuresTest, ComparesAsNumbersOrAsText) {
  const Tabla alap = Keszit({"X", "Y"}, {{"9", "1"}, {"10", "2"}, {"'a", "3"}, {"'z", "4"},
                                         {"0", "5"}, {"00", "6"}, {"-1", "7"}, {"=4", "8"}});
  const struct {
    const char* atom;
    const char* sorok;  // the Y cells of the kept rows
  } esetek[] = {
      {"X<10", "1 3 4 5 6 7 8 "},  // numeric: 'a, 'z, 00 and =4 read as 0
      {"X>0", "1 2 "},
      {"X<'b", "3 "},
      {"X>'b", "1 2 4 5 6 7 8 "},
      {"X=00", "6 "},              // 00 is not a number: text equality
      {"X=0", "3 4 5 6 8 "},
      {"X<=5", "1 2 3 4 5 6 7 8 "},  // "<" with the text =5
      {"X<Y", "1 2 3 4 5 6 7 8 "}, // the right side is a literal, never a column
      {"p(X)", "1 2 3 4 5 6 7 8 "},
      {"Z<3", "1 2 3 4 5 6 7 8 "},
      {"X", "1 2 3 4 5 6 7 8 "},
      {"", "1 2 3 4 5 6 7 8 "},
      {"X=-1", "7 "},
  };
  for (const auto& e : esetek) {
    Tabla t = alap;
    t.Szures(e.atom);
    std::string ki;
    // Row 0 is the header, so the data rows run from 1 to sor_szam - 1.
    for (std::int64_t s = 1; s < t.sor_szam; ++s) ki += std::string(CellaSzoveg(t.Ertek(s, 1))) + " ";
    EXPECT_EQ(ki, e.sorok) << e.atom;
    EXPECT_EQ(t.oszlop_szam, 2);
  }
}

// Row 1,9 passes on the first X but fails on the second, so it is dropped. The second filter then
// removes the last data row and leaves the header alone.
TEST(SzuresTest, EveryColumnOfTheNameMustPassAndHeaderStays) {
  Tabla t = Keszit({"X", "X"}, {{"1", "1"}, {"1", "9"}, {"9", "9"}});
  t.Szures("X<5");
  EXPECT_EQ(t.Szovegkent(), "(X,X)\n1,1\n");
  t.Szures("X>5");
  EXPECT_EQ(t.Szovegkent(), "(X,X)\n");
}

TEST(RosszatKiTest, KeepsRowsWhereEqualNamesAgree) {
  Tabla t = Keszit({"X", "Z", "Z", "Y"}, {{"1", "a", "a", "2"}, {"1", "a", "b", "2"}, {"3", "c", "c", "4"}});
  t.Rosszat_ki();
  EXPECT_EQ(t.Szovegkent(), "(X,Z,Z,Y)\n1,a,a,2\n3,c,c,4\n");

  // Three equal names need all three cells equal: 1,1,2 agrees in the first pair only and 2,1,1 in
  // the last pair only, so checking a single pair would let one of them through.
  Tabla harom = Keszit({"X", "X", "X"}, {{"1", "1", "2"}, {"1", "1", "1"}, {"2", "1", "1"}});
  harom.Rosszat_ki();
  EXPECT_EQ(harom.Szovegkent(), "(X,X,X)\n1,1,1\n");

  // Without a repeated name there is nothing to compare, and the rows stay.
  Tabla semmi = Keszit({"X", "Y"}, {{"1", "2"}});
  semmi.Rosszat_ki();
  EXPECT_EQ(semmi.Szovegkent(), "(X,Y)\n1,2\n");
}

// The product keeps both Y columns; Rosszat_ki then drops the rows where they differ, and product
// plus selection make a join. Of the four combined rows, 1,2,2,5 and 3,4,4,6 remain.
TEST(OsszeszorozTest, MultipliesRowsWithEarlierOperandSlowest) {
  const Tabla p = Keszit({"X", "Y"}, {{"1", "2"}, {"3", "4"}});
  const Tabla q = Keszit({"Y", "Z"}, {{"2", "5"}, {"4", "6"}});
  Tabla szorzat = Tabla().Osszeszoroz(p, q);
  EXPECT_EQ(szorzat.Szovegkent(), "(X,Y,Y,Z)\n1,2,2,5\n1,2,4,6\n3,4,2,5\n3,4,4,6\n");
  szorzat.Rosszat_ki();
  EXPECT_EQ(szorzat.Szovegkent(), "(X,Y,Y,Z)\n1,2,2,5\n3,4,4,6\n");

  // A header-only operand leaves no rows but still adds its column. An operand without columns
  // adds none, yet its two rows repeat the other operand's rows twice.
  EXPECT_EQ(Tabla().Osszeszoroz(p, Keszit({"A"}, {})).Szovegkent(), "(X,Y,A)\n");
  EXPECT_EQ(Tabla().Osszeszoroz(OszlopNelkul(2), q).Szovegkent(), "(Y,Z)\n2,5\n4,6\n2,5\n4,6\n");
  // A table with a column but sor_szam 0, so not even a header row is counted. The product must
  // still come out as a bare header, with an empty name for that column. oszlop_szam is set by
  // hand because pushing into cella directly does not update it.
  Tabla soha = Tabla();
  soha.oszlop_szam = 1;
  soha.cella.push_back(Oszlop{Cella(), std::make_shared<OszlopAdat>()});
  EXPECT_EQ(Tabla().Osszeszoroz(soha, q).Szovegkent(), "(,Y,Z)\n");
  EXPECT_TRUE(Tabla().Osszeszoroz(p, q).nev.empty());
}

// The right operand sets both header and width. A wider left operand loses its extra cells (3 is
// dropped from 1,2,3), and a narrower one is filled with empty cells (p,q becomes p,q,).
// Duplicates stay, as ketto + ketto shows, and the result has no name.
TEST(UnionTest, TakesRightHeaderAndWidthRightRowsFirst) {
  const Tabla harom = Keszit({"a", "b", "c"}, {{"1", "2", "3"}}, "bal");
  const Tabla ketto = Keszit({"x", "y"}, {{"p", "q"}});
  EXPECT_EQ((harom + ketto).Szovegkent(), "(x,y)\np,q\n1,2\n");
  EXPECT_EQ((ketto + harom).Szovegkent(), "(a,b,c)\n1,2,3\np,q,\n");
  EXPECT_EQ((harom + Keszit({"x"}, {})).Szovegkent(), "(x)\n1\n");
  EXPECT_EQ((Keszit({"a"}, {}) + ketto).Szovegkent(), "(x,y)\np,q\n");
  EXPECT_EQ((ketto + ketto).Szovegkent(), "(x,y)\np,q\np,q\n");
  EXPECT_TRUE((harom + ketto).nev.empty());
  EXPECT_EQ((Tabla() + ketto).Szovegkent(), "(x,y)\np,q\n");
}

// The order is by bytes, not by numbers or locale: "10" precedes "9", capitals precede small
// letters, and \x80 and \xff come after \x7f, which fails if bytes are compared as signed chars.
// The empty key comes first.
TEST(RendezTest, OrdersByJoinedKeyInByteOrder) {
  const struct {
    std::vector<std::vector<std::string>> be;
    const char* ki;
  } esetek[] = {
      {{{"y"}, {"x"}, {"z"}}, "(a)\nx\ny\nz\n"},
      {{{"9"}, {"10"}}, "(a)\n10\n9\n"},
      {{{"b"}, {"B"}, {"a"}, {"A"}}, "(a)\nA\nB\na\nb\n"},
      {{{"\x80"}, {"\x7f"}, {"\xff"}, {"z"}}, "(a)\nz\n\x7f\n\x80\n\xff\n"},
      {{{"ab"}, {"a"}, {""}}, "(a)\n\na\nab\n"},
  };
  for (const auto& e : esetek) {
    Tabla t = Keszit({"a"}, e.be);
    t.Rendez();
    EXPECT_EQ(t.Szovegkent(), e.ki);
  }
  // The key joins the cells with no separator: "xya" sorts before "xz", so row xy,a comes first.
  // Comparing column by column would put x before xy and reverse the two.
  Tabla t = Keszit({"a", "b"}, {{"x", "z"}, {"xy", "a"}});
  t.Rendez();
  EXPECT_EQ(t.Szovegkent(), "(a,b)\nxy,a\nx,z\n");
}

// All three rows have the joined key "xyz", so Rendez must leave them in their input order.
// Redukal compares cells rather than keys: x,yz and xy,z are different rows, and of the two x,yz
// rows the later survives. Equal rows need not be neighbours even after sorting, since a different
// row with the same key can stand between them.
TEST(RendezRedukalTest, EqualKeysKeepOrderAndLastDuplicateSurvives) {
  Tabla t = Keszit({"a", "b"}, {{"x", "yz"}, {"xy", "z"}, {"x", "yz"}});
  t.Rendez();
  EXPECT_EQ(t.Szovegkent(), "(a,b)\nx,yz\nxy,z\nx,yz\n");
  t.Redukal();
  EXPECT_EQ(t.Szovegkent(), "(a,b)\nxy,z\nx,yz\n");
  EXPECT_EQ(t.sor_szam, 3);

  // The header reads "a" like two of the data rows, but it is neither sorted among them nor
  // counted as their duplicate.
  Tabla fejjel = Keszit({"a"}, {{"a"}, {"a"}, {"b"}});
  fejjel.Rendez();
  fejjel.Redukal();
  EXPECT_EQ(fejjel.Szovegkent(), "(a)\na\nb\n");

  // Rows without columns are all equal, so three shrink to one, and sor_szam is 2 with the header.
  Tabla ures = OszlopNelkul(3);
  ures.Rendez();
  ures.Redukal();
  EXPECT_EQ(ures.sor_szam, 2);

  Tabla egy = Keszit({"a"}, {{"q"}});
  egy.Redukal();
  EXPECT_EQ(egy.Szovegkent(), "(a)\nq\n");
}

// ---- The fast routes against slow, obvious ones on random tables ----

std::string VeletlenSzoveg(std::mt19937& g) {
  // The last piece gives its length explicitly, because a constructor reading a plain C string
  // would stop at the zero byte. The pieces overlap on purpose: "a" then "b" spells the same text
  // as "ab", so different cuts can give equal joined keys.
  static const std::vector<std::string> darabok = {"", "a", "b", "ab", "1", "10", "\xc3", "\x80", std::string("a\0b", 3)};
  std::string s = darabok[g() % darabok.size()];
  if (g() % 4 == 0) s += darabok[g() % darabok.size()];
  return s;
}

// Names are drawn with repetition, so headers often hold equal names. `sorok` is a lower bound:
// after the first row, about one round in three also appends a copy of an earlier or the current
// row. Zero columns is allowed and gives rows without cells.
Tabla VeletlenTabla(std::mt19937& g, int oszlopok, int sorok, const std::vector<std::string>& nevek) {
  std::vector<std::string> fejlec;
  for (int k = 0; k < oszlopok; ++k) fejlec.push_back(nevek[g() % nevek.size()]);
  std::vector<std::vector<std::string>> adat;
  for (int s = 0; s < sorok; ++s) {
    std::vector<std::string> sor;
    for (int k = 0; k < oszlopok; ++k) sor.push_back(VeletlenSzoveg(g));
    adat.push_back(sor);
    if (s > 0 && g() % 3 == 0) adat.push_back(adat[g() % adat.size()]);  // duplicates
  }
  return Keszit(fejlec, adat);
}

// The dumps are compared unsorted, so Osszekapcsol must match the product in row order as well as
// in content, and must keep the repeated columns. The sizes include operands with no columns or no
// rows, and headers that repeat a name within one operand.
TEST(OsszekapcsolTest, EqualsProductFollowedBySelection) {
  std::mt19937 g(12345);
  const std::vector<std::string> nevek = {"X", "Y", "Z", "W", "'a"};
  for (int i = 0; i < 3000; ++i) {
    const Tabla bal = VeletlenTabla(g, g() % 4, g() % 7, nevek);
    const Tabla jobb = VeletlenTabla(g, g() % 4, g() % 7, nevek);
    Tabla lassu = Tabla().Osszeszoroz(bal, jobb);
    lassu.Rosszat_ki();
    const Tabla gyors = bal.Osszekapcsol(jobb);
    ASSERT_EQ(gyors.Szovegkent(), lassu.Szovegkent()) << bal.Szovegkent() << jobb.Szovegkent();
  }
}

// The union of `alap` and `jobbak` as a chain of unions of two tables;
// `mutatok` gets the operands as Unio takes them.
Tabla UniokLanca(const Tabla& alap, const std::vector<Tabla>& jobbak, std::vector<const Tabla*>& mutatok) {
  // Assignment leaves nev alone, so the chain starts unnamed whatever alap is called.
  Tabla lanc;
  lanc = alap;
  // Each step puts the new operand's rows in front and takes over its header, so the last operand
  // ends up first. The pointers refer to elements of jobbak, which must neither grow nor go away
  // while mutatok is in use. They are appended, so mutatok should come in empty.
  for (const Tabla& j : jobbak) {
    lanc = lanc + j;
    mutatok.push_back(&j);
  }
  return lanc;
}

// The base table and the right operands draw from different names, so the dump shows which operand
// gave the header. With no right operands, Unio must give alap itself.
TEST(UnioTest, EqualsAChainOfUnions) {
  std::mt19937 g(99);
  for (int i = 0; i < 1000; ++i) {
    const Tabla alap = VeletlenTabla(g, g() % 4, g() % 5, {"a", "b"});
    std::vector<Tabla> jobbak;
    for (int j = g() % 4; j > 0; --j) jobbak.push_back(VeletlenTabla(g, g() % 4, g() % 4, {"c", "d"}));
    std::vector<const Tabla*> mutatok;
    const Tabla lanc = UniokLanca(alap, jobbak, mutatok);
    ASSERT_EQ(alap.Unio(mutatok).Szovegkent(), lanc.Szovegkent());
  }
}

// Sources large enough to be copied in slices side by side, of several
// widths (the narrower ones empty the columns they lack): the same as the
// chain of unions on every thread count.
TEST(UnioTest, LargeSourcesInSlicesEqualAChainOfUnions) {
  std::mt19937 g(7);
  auto tabla = [&](int oszlopok, int sorok) {
    std::vector<std::string> fejlec;
    for (int k = 0; k < oszlopok; ++k) fejlec.push_back(std::string(1, static_cast<char>('a' + k)));
    std::vector<std::vector<std::string>> adat(sorok);
    for (auto& sor : adat)
      for (int k = 0; k < oszlopok; ++k) sor.push_back(std::to_string(g() % 1000) + (g() % 3 ? "" : "'long-cell"));
    return Keszit(fejlec, adat);
  };
  // The widths 3, 2, 3, 3 make the third column of alap pass through a narrower table: its cells
  // must come out empty although the final header has three columns again. The result has 240009
  // data rows.
  const Tabla alap = tabla(3, 90001);
  const std::vector<Tabla> jobbak = {tabla(2, 70003), tabla(3, 5), tabla(3, 80000)};
  std::vector<const Tabla*> mutatok;
  // UniokLanca also fills mutatok, so it has to run before the loop that hands mutatok to Unio.
  const std::string vart = UniokLanca(alap, jobbak, mutatok).Szovegkent();
  for (const int szalak : {1, 2, 3}) {
    SzalSzamBeallit(szalak);
    const std::string kapott = alap.Unio(mutatok).Szovegkent();
    EXPECT_TRUE(kapott == vart) << szalak << " threads, " << ElsoElteres(kapott, vart);
  }
  // The loop leaves the thread count at 3; setting 0 keeps later tests in the same process from
  // inheriting it.
  SzalSzamBeallit(0);
}

// Larger tables take the paths that small ones never reach: fetching ahead
// in the hash index, long chains of equal keys, either operand hashed.
TEST(OsszekapcsolTest, EqualsProductFollowedBySelectionOnLargerTables) {
  std::mt19937 g(4321);
  // A cell is one of `ertekek` numbers, bare or with a long suffix, so there are twice as many
  // distinct texts. With 5 numbers that makes 10, and 300 rows then hold each text about 30 times
  // in a column.
  auto tabla = [&](std::vector<std::string> fejlec, int sorok, int ertekek) {
    std::vector<std::vector<std::string>> adat;
    for (int s = 0; s < sorok; ++s) {
      std::vector<std::string> sor;
      for (std::size_t k = 0; k < fejlec.size(); ++k) sor.push_back(std::to_string(g() % ertekek) + (g() % 2 ? "" : "'xxxxxxxx"));
      adat.push_back(sor);
    }
    return Keszit(fejlec, adat);
  };
  // The larger operand is once on the left and once on the right, and once the sizes are equal.
  for (const auto& [bal_sorok, jobb_sorok] : {std::pair{300, 40}, std::pair{40, 300}, std::pair{250, 250}}) {
    const Tabla bal = tabla({"X", "Y", "Y"}, bal_sorok, 5);
    const Tabla jobb = tabla({"Y", "Z", "X"}, jobb_sorok, 5);
    Tabla lassu = Tabla().Osszeszoroz(bal, jobb);
    lassu.Rosszat_ki();
    ASSERT_EQ(bal.Osszekapcsol(jobb).Szovegkent(), lassu.Szovegkent()) << bal_sorok << "x" << jobb_sorok;
    // Here Y is the only shared name, and the right side has up to 40 distinct texts against 10 on
    // the left, so many right rows find no partner.
    const Tabla egy = tabla({"Y"}, jobb_sorok, 20);
    lassu = Tabla().Osszeszoroz(bal, egy);
    lassu.Rosszat_ki();
    ASSERT_EQ(bal.Osszekapcsol(egy).Szovegkent(), lassu.Szovegkent()) << bal_sorok << "x" << jobb_sorok;
  }
}

// The order and the survivors, found the slow way: a stable sort on joined
// keys built as strings, and a pairwise scan for later equal rows.
std::string LassanNormalizal(const Tabla& t) {
  std::vector<std::vector<std::string>> sorok;
  for (std::int64_t s = 1; s < t.sor_szam; ++s) {
    std::vector<std::string> sor;
    for (int k = 0; k < t.oszlop_szam; ++k) sor.emplace_back(CellaSzoveg(t.Ertek(s, k)));
    sorok.push_back(sor);
  }
  // Joined without a separator, so x,yz and xy,z get the same key, as in Rendez.
  auto kulcs = [](const std::vector<std::string>& sor) {
    std::string k;
    for (const auto& c : sor) k += c;
    return k;
  };
  // Stability matters: rows with equal keys keep their input order, so the last of several equal
  // rows here is also the last one in the table.
  std::stable_sort(sorok.begin(), sorok.end(), [&](const auto& a, const auto& b) {
    const std::string ka = kulcs(a), kb = kulcs(b);
    // Plain char may be signed, which would sort \x80 before "a".
    return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
  std::string ki = "(";
  for (int k = 0; k < t.oszlop_szam; ++k) ki += (k ? "," : "") + std::string(CellaSzoveg(t.Ertek(0, k)));
  ki += ")\n";
  for (std::size_t i = 0; i < sorok.size(); ++i) {
    bool kesobbi = false;
    // Whole rows are compared, not keys, and a row with an equal one further down is skipped. The
    // scan is quadratic, about 4.5 million pairs for 3000 rows, so the callers use tables of that
    // size in only one round in a hundred.
    for (std::size_t j = i + 1; j < sorok.size(); ++j) kesobbi |= sorok[i] == sorok[j];
    if (kesobbi) continue;
    for (std::size_t k = 0; k < sorok[i].size(); ++k) ki += (k ? "," : "") + sorok[i][k];
    ki += "\n";
  }
  return ki;
}

TEST(RendezRedukalTest, MatchesSlowReferenceOnRandomTables) {
  std::mt19937 g(777);
  for (int i = 0; i < 2000; ++i) {
    Tabla t = VeletlenTabla(g, g() % 4, i % 100 == 0 ? 3000 : g() % 30, {"a", "b"});
    // The expected text and the copy are both taken before Rendez and Redukal change t.
    const std::string vart = LassanNormalizal(t);
    Tabla forditva = t;  // the other order of the two steps gives the same
    t.Rendez();
    t.Redukal();
    ASSERT_EQ(t.Szovegkent(), vart);
    forditva.Redukal();
    forditva.Rendez();
    ASSERT_EQ(forditva.Szovegkent(), vart);
  }
}

// Normalizal() sorts and de-duplicates in one step. Its cases: keys that
// tie on their first bytes and keys that run on far past them (long shared
// prefixes), runs of equal keys from rows cut differently into cells, few
// and many of them, zero bytes against the end of a key.
TEST(NormalizalTest, MatchesSlowReferenceOnRandomTables) {
  std::mt19937 g(4242);
  const std::string hosszu(70, 'p');
  for (int i = 0; i < 2000; ++i) {
    Tabla t = VeletlenTabla(g, g() % 4, i % 100 == 0 ? 3000 : g() % 40, {"a", "b"});
    // Large tables come at multiples of 100, which are even, so only the small ones get long
    // prefixes. A prefix has 0 to 70 bytes, so keys may part early or only far in.
    if (i % 2 == 1) {  // the same table with a long prefix on some cells
      // Writes straight into the shared column data, which is fine here because Keszit has just
      // built these columns and no other table holds them. Headers are stored outside adat and
      // stay as they are.
      for (Oszlop& o : t.cella)
        for (Cella& c : *o.adat)
          if (g() % 2 == 0) c = SzovegTar::Felvesz(hosszu.substr(0, g() % 71) + std::string(c.Szoveg()));
    }
    // Has to follow the prefixing, which can make equal rows differ, and precede Normalizal, which
    // changes t.
    const std::string vart = LassanNormalizal(t);
    t.Normalizal();
    ASSERT_EQ(t.Szovegkent(), vart) << i;
  }
  Tabla ures = OszlopNelkul(3);
  ures.Normalizal();
  EXPECT_EQ(ures.sor_szam, 2);
}

// Large tables take the sort's in-place split; their keys share long
// prefixes, and many rows are copies. The reference: a stable sort of the
// joined keys, and of equal rows the last one kept.
TEST(NormalizalTest, LargeTablesMatchReference) {
  std::mt19937 g(99);
  for (const int sorok : {70000, 200000}) {
    std::vector<std::vector<std::string>> adat;
    for (int s = 0; s < sorok; ++s) {
      // About a quarter of the rows are copies of earlier ones, often far away from the original.
      if (s > 0 && g() % 4 == 0) {
        adat.push_back(adat[g() % adat.size()]);
        continue;
      }
      const std::string elotag = g() % 2 ? "100" : "'k";
      // The middle cell holds only the letter a and the last is a single digit, so a joined key
      // can be cut in one way only: here equal keys mean equal rows.
      adat.push_back({elotag + std::to_string(g() % 5000), std::string(g() % 3, 'a'), std::to_string(g() % 7)});
    }
    Tabla t = Keszit({"a", "b", "c"}, adat);
    // Row numbers are sorted instead of rows, so each entry still tells its place in the input,
    // which the check for the last copy needs.
    std::vector<std::size_t> sorrend(adat.size());
    for (std::size_t i = 0; i < sorrend.size(); ++i) sorrend[i] = i;
    auto kulcs = [&](std::size_t i) { return adat[i][0] + adat[i][1] + adat[i][2]; };
    std::stable_sort(sorrend.begin(), sorrend.end(), [&](std::size_t x, std::size_t y) {
      return SzovegHasonlit(kulcs(x), kulcs(y)) < 0;
    });
    // Later rows overwrite earlier ones, leaving the last index of each distinct row. A row is
    // then printed only at that index, which avoids a pairwise scan over 200000 rows.
    std::map<std::vector<std::string>, std::size_t> utolso;
    for (std::size_t i = 0; i < adat.size(); ++i) utolso[adat[i]] = i;
    std::string vart = "(a,b,c)\n";
    for (std::size_t i : sorrend)
      if (utolso[adat[i]] == i) vart += adat[i][0] + "," + adat[i][1] + "," + adat[i][2] + "\n";
    t.Normalizal();
    ASSERT_EQ(t.Szovegkent(), vart) << sorok;
  }
}

}  // namespace
