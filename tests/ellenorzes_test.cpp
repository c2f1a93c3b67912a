// What the reader records for kbcheck, the profile of an evaluation, and the
// profile table. The checks themselves are covered by the fixtures under
// tests/kbcheck, through the real program.
#include "ellenorzes/ellenorzes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kb_file/kb_file.h"
#include "szabaly/kiertekeles.h"
#include "tabla/store.h"

namespace {

Forras Olvas(const std::string& szoveg) {
  TarakUrit();
  Forras forras;
  ForrasJegyez(&forras);
  TudasbazisOlvas(szoveg);
  ForrasJegyez(nullptr);
  return forras;
}

TEST(ForrasTest, RecordsRuleLinesHeaderLinesAndTokenCounts) {
  // CR LF line ends, a data line wider and one narrower than the header, a
  // trailing comma, and a last block without a line end.
  const Forras forras = Olvas("r(X)<-p(X,Y)\r\ns(X)\r\n\r\np(A,B)\r\n1,2,3\r\n4\r\n5,6,\r\n\r\nq(C)\n7");
  EXPECT_EQ(forras.szabaly_sorok, (std::vector<std::string>{"r(X)<-p(X,Y)", "s(X)"}));
  ASSERT_EQ(forras.tablak.size(), 2u);
  EXPECT_EQ(forras.tablak[0].fejsor, 4);
  EXPECT_EQ(forras.tablak[0].fejsor_szoveg, "p(A,B)");
  EXPECT_EQ(forras.tablak[0].tokenek, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(forras.tablak[1].fejsor, 9);
  EXPECT_EQ(forras.tablak[1].tokenek, (std::vector<int>{1}));
  EXPECT_EQ(tabla_szam, 2);  // the stores are filled as without recording
}

TEST(ForrasTest, NothingRecordedUnlessAsked) {
  Forras forras;
  ForrasJegyez(&forras);
  ForrasJegyez(nullptr);
  TarakUrit();
  TudasbazisOlvas("r(X)<-p(X)\n\np(A)\n1\n\n");
  EXPECT_TRUE(forras.szabaly_sorok.empty());
  EXPECT_TRUE(forras.tablak.empty());
}

TEST(ProfilTest, EvaluationFillsBoundAndDerivedRows) {
  TarakUrit();
  TudasbazisOlvas(
      "r(X,Z)<-p(X,Y),q(Y,Z)\n"
      "s(X)<-p(X,'b'),X>1\n"
      "t(X)<-X='k'\n"
      "\np(A,B)\n1,'a'\n2,'b'\n3,'b'\n\nq(C,D)\n'a',7\n'a',8\n'b',9\n\n");
  std::vector<SzabalyProfil> profil;
  Tabla munka_tabla, seged_tabla;
  SzabalyokKiertekel(munka_tabla, seged_tabla, &profil);
  ASSERT_EQ(profil.size(), 3u);
  EXPECT_EQ(profil[0].kotott_sorok, (std::vector<std::size_t>{3, 3}));
  EXPECT_EQ(profil[0].szarmaztatott, 4u);
  // The constant and the filter thin out the bound rows.
  EXPECT_EQ(profil[1].kotott_sorok, (std::vector<std::size_t>{2}));
  EXPECT_EQ(profil[1].szarmaztatott, 2u);
  EXPECT_TRUE(profil[2].kotott_sorok.empty());
  EXPECT_EQ(profil[2].szarmaztatott, 1u);
  for (const SzabalyProfil& p : profil) EXPECT_GE(p.ms, 0.0);
}

TEST(ProfilTest, TableWithAndWithoutJoinOrder) {
  std::vector<SzabalyProfil> profil(2);
  profil[0].kotott_sorok = {120, 3};
  profil[0].szarmaztatott = 7;
  profil[0].ms = 1.5;
  profil[1].szarmaztatott = 1;
  const FazisIdok idok{2, 1.5, 0.25};
  EXPECT_EQ(ProfilSzoveg(profil, idok),
            "LINE  BOUND  DERIVED     MS\n"
            "   1  120,3        7  1.500\n"
            "   2  -            1  0.000\n"
            "read           2.000 ms\n"
            "rules          1.500 ms\n"
            "normalisation  0.250 ms\n");
  // Join order (shown from 1) and the rows after each step, when recorded.
  profil[0].sorrend = {1, 0};
  profil[0].lepes_sorok = {3, 7};
  EXPECT_EQ(ProfilSzoveg(profil, idok),
            "LINE  BOUND  DERIVED     MS  ORDER  STEPS\n"
            "   1  120,3        7  1.500  2,1    3,7\n"
            "   2  -            1  0.000  -      -\n"
            "read           2.000 ms\n"
            "rules          1.500 ms\n"
            "normalisation  0.250 ms\n");
}

TEST(LeletTest, CompilerForm) {
  EXPECT_EQ(LeletSor("a/b.kb", {3, 14, "message", "check-name"}), "a/b.kb:3:14: warning: message [check-name]");
}

// Exactly kLeletKorlat of a kind are shown whole; one more is counted in
// the singular, more in the plural; the notes follow the kinds' first
// appearance, not their names; --all shows everything.
TEST(LeletTest, FirstOfEachKindThenACount) {
  std::vector<Lelet> leletek;
  for (int i = 1; i <= 25; ++i) {
    leletek.push_back({i, 1, "b", "zeta"});                // 25: five more
    if (i <= 21) leletek.push_back({i, 2, "a", "alpha"});  // 21: one more
    if (i <= 20) leletek.push_back({i, 3, "c", "mid"});    // 20: no note
  }
  const std::string szoveg = LeletekSzoveg("k.kb", leletek, false);
  std::string vart;
  for (int i = 1; i <= 20; ++i) {
    const std::string hely = "k.kb:" + std::to_string(i);
    vart += hely + ":1: warning: b [zeta]\n" + hely + ":2: warning: a [alpha]\n" + hely + ":3: warning: c [mid]\n";
  }
  vart += "k.kb: note: 5 more [zeta] findings; --all shows them\n";
  vart += "k.kb: note: 1 more [alpha] finding; --all shows it\n";
  EXPECT_EQ(szoveg, vart);

  std::string mind;
  for (const Lelet& lelet : leletek) mind += LeletSor("k.kb", lelet) + "\n";
  EXPECT_EQ(LeletekSzoveg("k.kb", leletek, true), mind);
  EXPECT_EQ(LeletekSzoveg("k.kb", {}, false), "");
}

TEST(LeletTest, JsonObject) {
  EXPECT_EQ(LeletJson("dir/a.kb", {3, 14, "table \"p\" has 2", "cell-count"}),
            R"({"file":"dir/a.kb","line":3,"column":14,"kind":"cell-count","message":"table \"p\" has 2"})");
}

// Cells and names are any bytes: the JSON string is valid JSON and valid
// UTF-8 whatever they are.
TEST(LeletTest, JsonStringOfAnyBytes) {
  static const struct {
    const char* eset;
    std::string_view be;
    std::string_view ki;
  } kEsetek[] = {
      {"plain", "abc X=5 'q'", R"("abc X=5 'q'")"},
      {"empty", "", R"("")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"control characters", std::string_view("\0\x01\t\n\r\x1f\x7f", 7),
       R"("\u0000\u0001\u0009\u000a\u000d\u001f\u007f")"},
      {"two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\""},
      {"Latin-1 letter", "caf\xe9!", R"("caf\ufffd!")"},
      {"stray continuation byte", "\x80" "a\xbf", R"("\ufffda\ufffd")"},
      {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf",
       R"("\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd")"},  // one per byte
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", R"("\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd")"},
      {"cut sequence then text", "\xe2\x82\"", R"("\ufffd\ufffd\"")"},
      {"cut sequence at the end", "x\xf0\x9f\x98", R"("x\ufffd\ufffd\ufffd")"},
  };
  for (const auto& eset : kEsetek) EXPECT_EQ(JsonIdez(eset.be), eset.ki) << eset.eset;
}

}  // namespace
