// Cutting texts into pieces and the decimal-integer conversion.
#include "text_split/text_split.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "cella/cella.h"

namespace {

// Checks the functions that cut rule text into pieces, then those that classify a term and read
// its number, each against a table of inputs and expected results. A PopEset holds an input, the
// piece cut off its front and what remains; the popping functions and SzabalySzet share it. Output
// strings start as "old", so a function that leaves one unwritten fails even where the expected
// piece is empty.
struct PopEset {
  const char* be;
  const char* elso;
  const char* marad;
};

using PopFn = void (*)(std::string&, std::string&);

// The pop function shortens its first argument in place and puts the removed piece in the second.
// `nev` only labels failures, since several functions run through here.
void PopEllenoriz(PopFn pop, const char* nev, std::initializer_list<PopEset> esetek) {
  for (const auto& e : esetek) {
    std::string szoveg = e.be, elso = "old";
    pop(szoveg, elso);
    EXPECT_EQ(elso, e.elso) << nev << " " << e.be;
    EXPECT_EQ(szoveg, e.marad) << nev << " " << e.be;
  }
}

// The delimiter itself is dropped, whichever of the three it is. Repeated calls walk through an
// atom: "p(a,b)" gives p, then a, then b, and leaves an empty text.
TEST(SzetvagTest, PopsUpToFirstDelimiter) {
  PopEllenoriz(Szetvag, "Szetvag", {
      {"p(a,b)", "p", "a,b)"}, {"b)", "b", ""},   {"abc", "abc", ""},
      {"", "", ""},            {",abc", "", "abc"}, {")", "", ""},
      {"1, 2", "1", " 2"},     {"a)(b", "a", "(b"},
  });
}

// A comma cuts only where the parentheses are balanced. An unclosed "(" or a surplus ")" therefore
// hides the commas after it: "a(b)),c,d" stays whole. Apostrophes protect nothing, so X='a,b' is
// cut inside.
TEST(TorzsSzetTest, SplitsAtCommaOutsideParentheses) {
  PopEllenoriz(TorzsSzet, "TorzsSzet", {
      {"p(X,Y),q(Y)", "p(X,Y)", "q(Y)"}, {"X<3,p(X)", "X<3", "p(X)"},
      {"p(X),", "p(X)", ""},             {",p(X)", "", "p(X)"},
      {"p(X,Y", "p(X,Y", ""},            {"a),b", "a),b", ""},
      {"a(b)),c,d", "a(b)),c,d", ""},    {"X='a,b'", "X='a", "b'"},
  });
}

// Only "<" directly followed by "-" counts, so "h<<-b" is cut at the second "<". Without an arrow
// the whole text is the head and the body is emptied. Spaces are kept.
TEST(SzabalySzetTest, SplitsAtFirstArrow) {
  const PopEset esetek[] = {
      {"h(X)<-p(X),q(X)", "h(X)", "p(X),q(X)"}, {"h(X)", "h(X)", ""},
      {"<-p(X)", "", "p(X)"},                   {"h<-a<-b", "h", "a<-b"},
      {"h<<-b", "h<", "b"},                     {"h<", "h<", ""},
      {"p(X) <- q(X)", "p(X) ", " q(X)"},
  };
  for (const auto& e : esetek) {
    std::string fej = "old", torzs = "old";
    SzabalySzet(e.be, fej, torzs);
    EXPECT_EQ(fej, e.elso) << e.be;
    EXPECT_EQ(torzs, e.marad) << e.be;
  }
}

// The operator is one character, so "X<=5" gives "<" and "=5". Without an operator the whole atom
// goes to the left part and the other two are emptied.
TEST(OperatortKiTest, SplitsAtFirstOperatorCharacter) {
  const struct {
    const char* atom;
    const char* bal;
    const char* op;
    const char* jobb;
  } esetek[] = {
      {"X<5", "X", "<", "5"},   {"X<=5", "X", "<", "=5"}, {"=5", "", "=", "5"},
      {"p(X)", "p(X)", "", ""}, {"", "", "", ""},         {"X>a=b", "X", ">", "a=b"},
  };
  for (const auto& e : esetek) {
    std::string bal = "old", op = "old", jobb = "old";
    OperatortKi(e.atom, bal, op, jobb);
    EXPECT_EQ(bal, e.bal) << e.atom;
    EXPECT_EQ(op, e.op) << e.atom;
    EXPECT_EQ(jobb, e.jobb) << e.atom;
  }
}

// The expected split follows one rule: a constant starts with an apostrophe, is exactly "0", or
// has a nonzero Szamertek. "3abc" reads as 3 and is a constant; "00" and "0.5" read as 0 and are
// variables.
TEST(ValtozoTest, ClassifiesTerms) {
  for (const char* valtozo : {"X", "abc5", "00", "-0", "", "+0", " 0", "0.5"})
    EXPECT_TRUE(Valtozo_e(valtozo)) << "[" << valtozo << "]";
  for (const char* konstans : {"'a", "'", "12", "-3", "3abc", " 7", "0"})
    EXPECT_FALSE(Valtozo_e(konstans)) << "[" << konstans << "]";
}

TEST(SzamertekTest, ConvertsLikeTheDecimalIntegerRule) {
  // The input is a std::string so that it can hold a zero byte: the last case is "1", a zero byte
  // and "2", and reading stops at the zero byte. Values out of range stop at INT_MAX or INT_MIN.
  const struct {
    std::string be;
    int ki;
  } esetek[] = {
      {"  -42xyz", -42},
      {"+7", 7},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"0x1A", 0},
      {"2.9", 2},
      {"\t\n\v\f\r 9", 9},
      {"--5", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"-99999999999999999999999", INT_MIN},
      {std::string("1\0002", 3), 1},
  };
  for (const auto& e : esetek) EXPECT_EQ(Szamertek(e.be), e.ki) << "[" << e.be << "]";
}

// A cell of 1 to 7 digits reads its number from its word: the same number
// as the text's, and for no other text. Every text of up to 3 bytes over
// digits and the bytes just outside them, and longer ones.
TEST(SzamertekTest, ShortDigitCellsReadTheSameNumber) {
  std::vector<std::string> szovegek = {"0000000", "9999999", "1234567", "0012300", "12345678", "123456a",
                                       "a234567", "-123", "+1", " 7", "'12'", ""};
  // "/" and ":" are the neighbours of "0" and "9", where a range check off by one would show.
  // Seven characters give 7 + 49 + 343 = 399 texts.
  const std::string abc = "/0159:a";
  for (char a : abc) {
    szovegek.push_back(std::string(1, a));
    for (char b : abc) {
      szovegek.push_back(std::string{a, b});
      for (char c : abc) szovegek.push_back(std::string{a, b, c});
    }
  }
  for (const std::string& sz : szovegek) {
    const bool szamjegyek = !sz.empty() && sz.size() <= 7 && sz.find_first_not_of("0123456789") == std::string::npos;
    // No text of digits reads as -1, so a RovidSzam that returns true without setting the number
    // is caught.
    std::int32_t ertek = -1;
    EXPECT_EQ(Cella::Tarolt(sz).RovidSzam(ertek), szamjegyek) << "[" << sz << "]";
    if (szamjegyek) {
      EXPECT_EQ(ertek, Szamertek(sz)) << "[" << sz << "]";
    }
  }
}

}  // namespace
