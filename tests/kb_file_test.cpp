// Reading the knowledge-base format into the stores and writing it back.
#include "kb_file/kb_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alap/nagy_foglalo.h"
#include "temp_nev.h"
#include "tabla/store.h"
#include "alap/szalak.h"
#include "szabaly/kiertekeles.h"

namespace {

class KbFileTest : public testing::Test {
 protected:
  void SetUp() override { TarakUrit(); }
  void TearDown() override { TarakUrit(); }

  // Reads `szoveg` into emptied stores.
  void Olvas(const std::string& szoveg) {
    TarakUrit();
    TudasbazisOlvas(szoveg);
  }
  std::vector<std::string> Atomok(int i) {
    std::vector<std::string> ki;
    for (const Torzs& t : szabalyok[i].torzs) {
      EXPECT_FALSE(t.kesz);
      ki.push_back(t.szoveg);
    }
    EXPECT_EQ(static_cast<int>(ki.size()), szabalyok[i].torzs_szam);
    return ki;
  }
};

using Atomlista = std::vector<std::string>;
using namespace std::string_literals;

// The tables section as the writer writes it.
std::string Tablak() {
  std::string ki;
  for (int i = 0; i < tabla_szam; ++i) ki += tabla[i].Szovegkent() + "\n";
  return ki;
}

TEST_F(KbFileTest, ReadsTheExampleAndWritesItBackUnchanged) {
  const std::string pelda =
      "r(X,Z)<-p(X,Y),q(Y,Z)\ns(X)<-p(X,Y),Y>'b'\n\np(a,b)\n'x','a'\n'y','e'\n\nq(b,d)\n'a',1\n\n";
  Olvas(pelda);
  ASSERT_EQ(szabaly_szam, 2);
  EXPECT_EQ(szabalyok[1].fej, "s(X)");
  EXPECT_EQ(Atomok(1), (Atomlista{"p(X,Y)", "Y>'b'"}));
  ASSERT_EQ(tabla_szam, 2);
  EXPECT_EQ(tabla[0].sor_szam, 3);
  EXPECT_EQ(tabla[0].oszlop_szam, 2);
  EXPECT_EQ(tabla[1].Szovegkent(), "q(b,d)\n'a',1\n");
  EXPECT_EQ(EredmenySzoveg(), pelda);
}

TEST_F(KbFileTest, RuleLinesSplitIntoHeadAndAtoms) {
  const struct {
    const char* sor;
    const char* fej;
    Atomlista atomok;
  } esetek[] = {
      {"h(X)", "h(X)", {""}},
      {"h(X)<-", "h(X)", {""}},
      {"h<-a(X),", "h", {"a(X)"}},
      {"h<-a(X),,b(Y)", "h", {"a(X)", "", "b(Y)"}},
      {"h<-p(X,Y)", "h", {"p(X,Y)"}},
      {"p(X) <- q(X)", "p(X) ", {" q(X)"}},
      {"h<-X='a,b'", "h", {"X='a", "b'"}},
      {"   ", "   ", {""}},
  };
  for (const auto& e : esetek) {
    Olvas(std::string(e.sor) + "\n");
    ASSERT_EQ(szabaly_szam, 1) << e.sor;
    EXPECT_EQ(szabalyok[0].fej, e.fej) << e.sor;
    EXPECT_EQ(Atomok(0), e.atomok) << e.sor;
    EXPECT_EQ(tabla_szam, 0) << e.sor;
  }
}

TEST_F(KbFileTest, LineEndsAndTheEndOfInput) {
  const struct {
    std::string be;
    int szabalyok_db;
    std::string tablak;  // the tables as written back
  } esetek[] = {
      {"", 0, ""},
      {"h<-a", 1, ""},
      {"h<-a\n", 1, ""},
      {"h<-a\n\n", 1, ""},
      {"h<-a\r\n\r\nt(x)\r\n1\r\n", 1, "t(x)\n1\n\n"},
      {"\nt(x)\n1", 0, "t(x)\n1\n\n"},
      {"\nt(x)\n1\r", 0, "t(x)\n1\r\n\n"},
      {"\nt(x)\na\rb\n\n", 0, "t(x)\na\rb\n\n"},
      {"\nt(x)\n1\n\n", 0, "t(x)\n1\n\n"},
      {"\nt(x)\n\n\n", 0, "t(x)\n\n()\n\n"},
      {"\nt(x)\n\n\n1,2\n", 0, "t(x)\n\n(,)\n1,2\n\n"},
      {"\nt(x)\na\0b,\xff\n"s, 0, "t(x,)\na\0b,\xff\n\n"s},
  };
  for (const auto& e : esetek) {
    Olvas(e.be);
    EXPECT_EQ(szabaly_szam, e.szabalyok_db) << e.be;
    EXPECT_EQ(Tablak(), e.tablak) << e.be;
  }
}

TEST_F(KbFileTest, HeaderAndDataLinesSplitIntoTokens) {
  const struct {
    const char* blokk;
    const char* tabla;
  } esetek[] = {
      {"t(a,b)", "t(a,b)\n"},
      {"t", "t()\n"},
      {"t()", "t()\n"},             // one column with an empty name
      {"t(a,b)x", "t(a,b,x)\n"},
      {"t(a,b)\n1,2,", "t(a,b)\n1,2\n"},
      {"t(a,b,c)\n1,,2", "t(a,b,c)\n1,,2\n"},
      {"t(a,b)\nf(1)", "t(a,b)\nf,1\n"},
      {"t(a,b,d)\n1,2,3\n4", "t(a)\n1\n4\n"},
      {"t(a)\n1\n2,3", "t(a,)\n1,\n2,3\n"},
      {"t(a)\n 1, 2", "t(a,)\n 1, 2\n"},
  };
  for (const auto& e : esetek) {
    Olvas(std::string("\n") + e.blokk + "\n");
    ASSERT_EQ(tabla_szam, 1) << e.blokk;
    EXPECT_EQ(tabla[0].Szovegkent(), e.tabla) << e.blokk;
  }
  Olvas("\nt()\n");
  EXPECT_EQ(tabla[0].oszlop_szam, 1);
  EXPECT_EQ(tabla[0].sor_szam, 1);
}

// Blocks longer than the reader's 64-byte scan steps, shifted so that the
// line ends and the empty line ending the block (also a "\r\n" one split
// over two steps) fall at every offset of a step: a line wider than the
// hundred before it adds a column, a line beginning with "\r" is data.
TEST_F(KbFileTest, LongBlocksWithLineEndsAtEveryOffset) {
  for (const std::string sorveg : {"\n", "\r\n"}) {
    for (int eltolas = 1; eltolas <= 64; ++eltolas) {
      std::string be = "\nt(a,b)" + sorveg + std::string(eltolas, 'x') + sorveg;
      std::string vart = "t(a,b,)\n" + std::string(eltolas, 'x') + ",,\n";
      for (int i = 0; i < 150; ++i) {
        const std::string sor = i == 100 ? "p,q(r)"
                                : i % 10 == 3 ? "\r" + std::to_string(i) + ",y"
                                              : std::to_string(i) + "," + std::string(i % 7, 'y');
        be += sor + sorveg;
        vart += (i == 100 ? "p,q,r" : sor + ",") + "\n";
      }
      be += "z,z,z" + sorveg + sorveg + "u(c)" + sorveg + "1";
      vart += "z,z,z\n\nu(c)\n1\n\n";
      Olvas(be);
      ASSERT_EQ(tabla_szam, 2) << eltolas;
      EXPECT_EQ(tabla[0].sor_szam, 153) << eltolas;
      EXPECT_EQ(Tablak(), vart) << eltolas;
      EXPECT_EQ(EredmenySzoveg(), "\n" + vart) << eltolas;
    }
  }
}

// Large blocks are cut at line starts and read side by side, and large
// tables are written in pieces formatted side by side, in more than one
// round on two threads: every thread count gives the text of one thread. The stretches see lines wider than the
// header (in some stretches only, at their first or last line), a block
// whose last line is narrower, "\r\n" and "\r"-led lines, empty tokens, a
// text too long for a cell's length field, and a last line without "\n".
TEST_F(KbFileTest, LargeBlocksGiveTheSameTextOnEveryThreadCount) {
  std::string be = "r(X)<-t(X,Y)\n\n";
  be += "t(a,b)\n";
  for (int s = 0; s < 140000; ++s) {
    std::string sor = std::to_string(s % 1013) + "," + std::string(s % 11, 'k') + std::to_string(s);
    if (s % 20011 == 0 || s % 30011 == 1) sor += ",w" + std::to_string(s) + ",,v";
    if (s % 7 == 3) sor = "\r" + sor;
    if (s == 45000) sor += "," + std::string(40000, 'h');
    be += sor + (s % 5 == 0 ? "\r\n" : "\n");
  }
  be += "z,1,2,3,4\r\n\r\nu(c,d,e)\n";
  for (int s = 0; s < 70000; ++s) be += "'" + std::to_string(s * 7919 % 70001) + "'," + std::to_string(s % 3) + (s == 9 ? ",x,y,z" : "") + "\n";
  be += "1,2";
  std::string egy_szal;
  for (int szalak : {1, 2, 3, 8}) {
    SzalSzamBeallit(szalak);
    Olvas(be);
    ASSERT_EQ(tabla_szam, 2) << szalak;
    EXPECT_EQ(tabla[0].sor_szam, 140002) << szalak;
    EXPECT_EQ(tabla[0].oszlop_szam, 5) << szalak;  // as many as the last line's tokens
    EXPECT_EQ(tabla[1].sor_szam, 70002) << szalak;
    EXPECT_EQ(tabla[1].oszlop_szam, 2) << szalak;
    const std::string ki = EredmenySzoveg();
    if (szalak == 1) egy_szal = ki;
    else EXPECT_TRUE(ki == egy_szal) << szalak;
  }
  SzalSzamBeallit(0);
  EXPECT_NE(egy_szal.find("\n" + std::to_string(60033 % 1013) + "," + std::string(60033 % 11, 'k') + "60033,w60033,,v\n"), std::string::npos);
}

// Lines that all have 16 bytes put a line end at the last byte of every
// 64-byte step of the line count, which then marks its line starts on its
// careful path: the block is still cut there and read side by side, to
// the text of one thread, with "\n" and with "\r\n" ends.
TEST_F(KbFileTest, FixedWidthLinesAreReadSideBySide) {
  for (const std::string sorveg : {"\n", "\r\n"}) {
    std::string be = "\nt(a,b)\n";
    const int szeles = sorveg.size() == 1 ? 7 : 6;  // 7 + 1 + 7 or 6 + 1 + 7 bytes, and the line end
    for (int s = 0; s < 200000; ++s) {
      const std::string a = std::to_string(1000000 + s * 7 % 1000000), b = std::to_string(9000000 + s);
      be += a.substr(a.size() - szeles) + "," + b + sorveg;
    }
    be += sorveg + "u(c)\n1\n";
    std::string egy_szal;
    for (int szalak : {1, 2, 3}) {
      SzalSzamBeallit(szalak);
      Olvas(be);
      ASSERT_EQ(tabla_szam, 2) << szalak;
      ASSERT_EQ(tabla[0].sor_szam, 200001) << szalak;
      const Cella b = tabla[0].Ertek(123457, 1);
      EXPECT_EQ(b.Szoveg(), std::to_string(9000000 + 123456)) << szalak;
      const std::string ki = EredmenySzoveg();
      if (szalak == 1) egy_szal = ki;
      else EXPECT_TRUE(ki == egy_szal) << szalak;
    }
  }
  SzalSzamBeallit(0);
}

// A column is not cleared before the lines are read into it: cells that a
// short line's tokens do not reach are emptied as the line ends, also in
// memory that held other bytes before (a freed block kept for reuse).
TEST_F(KbFileTest, ShortLinesEmptyTheirRestInReusedMemory) {
  std::string be = "\nt(a,b,c)\n";
  for (int s = 0; s < 60000; ++s) {
    be += std::to_string(s);
    if (s % 3 > 0) be += ",b" + std::to_string(s);
    if (s % 3 > 1) be += ",c";
    be += "\n";
  }
  for (int szalak : {1, 2}) {
    SzalSzamBeallit(szalak);
    {
      NagyVektor<unsigned char> szemet(std::size_t{4} << 20);
      std::fill(szemet.begin(), szemet.end(), 0xff);
    }
    Olvas(be);
    ASSERT_EQ(tabla_szam, 1);
    ASSERT_EQ(tabla[0].sor_szam, 60001);
    int rossz = 0;
    for (int s = 0; s < 60000; ++s)
      for (int k = s % 3 + 1; k < 3; ++k) rossz += !tabla[0].Ertek(s + 1, k).Ures_e();
    EXPECT_EQ(rossz, 0) << szalak;
    const Cella b = tabla[0].Ertek(59999, 1);
    EXPECT_EQ(b.Szoveg(), "b59998");
  }
  SzalSzamBeallit(0);
}

// A result of more than 40 MiB goes to its file while the file is made
// durable piece by piece beside the writing: the file holds exactly the
// text, on one thread (no syncing thread) and on two.
TEST_F(KbFileTest, LargeResultFileHoldsTheWholeText) {
  std::string be = "\nt(a,b)\n";
  for (int s = 0; s < 300000; ++s) be += std::to_string(s * 7919LL % 300007) + "," + std::string(130, 'a' + s % 26) + "\n";
  const std::string utvonal = TempNev("kb_file_test_large_result", ".txt");
  for (int szalak : {1, 2}) {
    SzalSzamBeallit(szalak);
    Olvas(be);
    const std::string vart = EredmenySzoveg();
    ASSERT_GT(vart.size(), std::size_t{4} << 20);
    ASSERT_TRUE(Kiir(utvonal).rendben) << szalak;
    std::ifstream f(utvonal, std::ios::binary);
    const std::string irt((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(irt == vart) << szalak << ": " << irt.size() << " bytes, " << vart.size() << " expected";
  }
  SzalSzamBeallit(0);
  std::remove(utvonal.c_str());
}

// On more than one thread a new result file is written past the page
// cache, in aligned blocks of 4 MiB with a tail through the cache: results
// of every size around those bounds (no whole unit, one, one block, more
// blocks than are kept in flight) hold exactly the text, on one thread and
// on two.
TEST_F(KbFileTest, ResultSizesAroundTheDirectWritesBoundsHoldTheirText) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string utvonal = TempNev("kb_file_test_direct_sizes", ".txt");
  for (const std::size_t cel : {std::size_t{100}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                                4 * kMiB - 1, 4 * kMiB, 4 * kMiB + 1, 12 * kMiB + 4096, 17 * kMiB + 5}) {
    // Rows of 1,000 bytes while they fit, then one row that makes up the
    // rest: "\n" (no rules), "t(a)\n", the rows, "\n".
    std::string be = "\nt(a)\n";
    std::size_t meret = 1 + 5 + 1;
    for (int s = 0; meret + 1001 + 2 <= cel; ++s) {
      std::string sor = std::to_string(100000 + s);
      sor += std::string(1000 - sor.size(), 'a' + s % 26);
      be += sor + "\n";
      meret += 1001;
    }
    be += std::string(cel - meret - 1, 'z') + "\n";
    for (int szalak : {1, 2}) {
      SzalSzamBeallit(szalak);
      Olvas(be);
      const std::string vart = EredmenySzoveg();
      ASSERT_EQ(vart.size(), cel);
      ASSERT_TRUE(Kiir(utvonal).rendben) << cel << " bytes, " << szalak << " threads";
      std::ifstream f(utvonal, std::ios::binary);
      const std::string irt((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(irt == vart) << cel << " bytes, " << szalak << " threads: " << irt.size() << " written";
    }
  }
  SzalSzamBeallit(0);
  std::remove(utvonal.c_str());
}

// The result written while the run goes on: the first tables go into a
// new file that has no name yet, so the old result stays as it was; Kiir
// completes it with the rest and names it, on one thread and on two. A
// result that Kiir never completes leaves the old one and nothing else.
TEST_F(KbFileTest, TablesWrittenEarlyAreCompletedByTheWriter) {
  std::string be = "r(X)<-c(X)\n\n";
  for (const char* t : {"a", "b", "c"}) {
    be += std::string(t) + "(x,y)\n";
    for (int s = 0; s < 200000; ++s) be += t + std::to_string(100000 + s) + "," + std::string(40, 'a' + s % 26) + "\n";
    be += "\n";
  }
  const std::string mappa = TempNev("kb_file_test_early");
  const std::string utvonal = mappa + "/res.txt";
  std::filesystem::remove_all(mappa);
  std::filesystem::create_directory(mappa);
  auto tartalom = [&] {
    std::ifstream f(utvonal, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  auto nevek = [&] {
    std::vector<std::string> ki;
    for (const auto& e : std::filesystem::directory_iterator(mappa)) ki.push_back(e.path().filename().string());
    return ki;
  };
  for (int szalak : {1, 2}) {
    SzalSzamBeallit(szalak);
    Olvas(be);
    const std::string vart = EredmenySzoveg();
    std::ofstream(utvonal) << "old\n";
    KoraiKiirasEngedi(utvonal);
    EXPECT_EQ(KoraiKiir(1), 1);
    EXPECT_EQ(KoraiKiir(2), 2);
    EXPECT_EQ(KoraiKiir(2), 2);
    EXPECT_EQ(tartalom(), "old\n");
    EXPECT_EQ(nevek(), std::vector<std::string>{"res.txt"});
    ASSERT_TRUE(Kiir(utvonal).rendben) << szalak;
    EXPECT_TRUE(tartalom() == vart) << szalak << ": " << tartalom().size() << " bytes, " << vart.size() << " expected";
    EXPECT_EQ(nevek(), std::vector<std::string>{"res.txt"});

    // Dropped: a new start forgets the unfinished file.
    std::ofstream(utvonal) << "old\n";
    KoraiKiirasEngedi(utvonal);
    EXPECT_EQ(KoraiKiir(3), 3);
    KoraiKiirasEngedi("");
    EXPECT_EQ(KoraiKiir(3), 0);
    EXPECT_EQ(tartalom(), "old\n");
    EXPECT_EQ(nevek(), std::vector<std::string>{"res.txt"});
  }
  // Where Kiir would not replace a regular file, nothing is written early.
  KoraiKiirasEngedi("/dev/null");
  EXPECT_EQ(KoraiKiir(1), 0);
  KoraiKiirasEngedi("");
  SzalSzamBeallit(0);
  std::filesystem::remove_all(mappa);
}

// Lines are counted in stretches of 1 MiB, side by side after the first:
// a block whose ending empty line ("\n" or "\r\n") falls on either side of
// a stretch's end, or across it, ends there on every thread count.
TEST_F(KbFileTest, BlockEndsNextToACountingStretchsEnd) {
  constexpr int kMiB = 1 << 20;
  for (const std::string ures : {"\n", "\r\n"}) {
    for (int eltolas = -3; eltolas <= 3; ++eltolas) {
      const int bajtok = kMiB + eltolas;  // of the data lines, from the block's first line on
      std::string be = "\nt(a)\n" + std::string(bajtok % 2 == 1 ? "xx\n" : "");
      const int sorok = bajtok / 2;
      while (static_cast<int>(be.size()) < 6 + bajtok) be += "x\n";
      be += ures + "u(b)\n1\n";
      for (int szalak : {1, 2, 3}) {
        SzalSzamBeallit(szalak);
        Olvas(be);
        ASSERT_EQ(tabla_szam, 2) << eltolas << " " << szalak;
        EXPECT_EQ(tabla[0].sor_szam, 1 + sorok) << eltolas << " " << szalak;
        EXPECT_EQ(tabla[1].sor_szam, 2) << eltolas << " " << szalak;
      }
    }
  }
  SzalSzamBeallit(0);
}

// A mapped file whose last byte ends a page, its last line a short cell
// without "\n": reading and writing stay inside the file.
TEST_F(KbFileTest, FileEndingAtAPageBoundary) {
  const std::string nev = TempNev("kb_file_test_page_end", ".kb");
  for (std::size_t hossz = 1; hossz <= 17; ++hossz) {
    std::string be = "\nt(a)\n";
    std::size_t maradt = 8192 - be.size() - hossz;
    for (; maradt > 4; maradt -= 2) be += "1\n";
    be += std::string(maradt - 1, 'k') + "\n" + std::string(hossz, 'z');
    ASSERT_EQ(be.size(), 8192u);
    std::ofstream(nev, std::ios::binary) << be;
    TarakUrit();
    ASSERT_TRUE(TudasbazisBeolvas(nev).rendben);
    EXPECT_EQ(EredmenySzoveg(), be + "\n\n") << hossz;
  }
  std::remove(nev.c_str());
}

// A block of mostly short cells leaves memory once read; its few long
// cells still read their bytes from the file afterwards, in every table.
TEST_F(KbFileTest, LongCellsOfReleasedBlocksStayReadable) {
  const std::string nev = TempNev("kb_file_test_released", ".kb");
  std::string be = "r(X)<-t(X,Y)\n\n";
  for (int t = 0; t < 2; ++t) {  // blocks of over 1 MiB
    be += "t" + std::to_string(t) + "(a,b)\n";
    for (int s = 0; s < 220000; ++s) {
      be += std::to_string(s % 977) + ",";
      be += s % 3001 == 0 ? "'a long text of row " + std::to_string(s) + "'" : "x";
      be += "\n";
    }
    be += "\n";
  }
  std::ofstream(nev, std::ios::binary) << be;
  TarakUrit();
  ASSERT_TRUE(TudasbazisBeolvas(nev).rendben);
  EXPECT_EQ(EredmenySzoveg(), be);
  std::remove(nev.c_str());
}

// A block whose long texts are a good part of its bytes has them copied
// while it is read, and leaves memory: texts of 8 to 16 bytes, longer ones,
// one too long to copy (read back from the file), and a long last cell of
// the last block that ends the file at a page boundary (the copy of a short
// text reads 16 bytes only where they lie in its page). The text comes back
// unchanged on every thread count.
TEST_F(KbFileTest, CopiedLongCellsOfReleasedBlocksKeepTheirText) {
  const std::string nev = TempNev("kb_file_test_copied", ".kb");
  std::string be = "r(X)<-t0(X,Y)\n\n";
  for (int t = 0; t < 2; ++t) {  // blocks of over 1 MiB
    be += "t" + std::to_string(t) + "(a,b)\n";
    for (int s = 0; s < 150000; ++s) {
      be += std::to_string(s % 977) + ",";
      if (s == 1000 + t) be += std::string(5000, 'h');
      else if (s % 3 != 1) be += "x";
      else be += std::string(2 + s % 20, static_cast<char>('a' + s % 26)) + std::to_string(s);
      be += "\n";
    }
    if (t == 0) be += "\n";
  }
  std::size_t maradt = (4096 - (be.size() + 11) % 4096) % 4096;  // to fill with short lines
  if (maradt < 4) maradt += 4096;
  be += "1," + std::string(1 + maradt % 4, '2') + "\n";
  for (maradt -= 4 + maradt % 4; maradt > 0; maradt -= 4) be += "1,2\n";
  be += "1,'zzzzzzz'";  // its last cell, 9 bytes, ends the file
  ASSERT_EQ(be.size() % 4096, 0u);
  std::ofstream(nev, std::ios::binary) << be;
  for (int szalak : {1, 2, 3}) {
    SzalSzamBeallit(szalak);
    TarakUrit();
    ASSERT_TRUE(TudasbazisBeolvas(nev).rendben);
    EXPECT_TRUE(EredmenySzoveg() == be + "\n\n") << szalak;
  }
  SzalSzamBeallit(0);
  std::remove(nev.c_str());
}

// A large block of long texts (large from 16 MiB here) is moved out of the
// file's pages into memory of its own, its cells pointed at the copy: short cells, empty ones, long
// ones (the last one ending the block), and one too long for a cell's
// length field, which keeps reading the file. A rule reads the moved cells,
// and the table after the block is read from the file as before. The text
// comes back unchanged on every thread count.
TEST_F(KbFileTest, LargeBlockOfLongTextsMovedKeepsItsText) {
  const std::string nev = TempNev("kb_file_test_moved", ".kb");
  std::string be = "r(Y)<-t(X,Y),u(X)\n\n";
  be += "t(s,o)\n";
  for (int s = 0; be.size() < (std::size_t{17} << 20); ++s) {
    be += "'http://example.org/people/p" + std::to_string(s * 7919 % 400009) + "',";
    if (s % 13 == 5) be += s % 2 == 0 ? "x" : "";
    else if (s == 7) be += std::string(40000, 'h');
    else be += "'http://example.org/people/q" + std::to_string(s) + "'";
    be += "\n";
  }
  be += "'http://example.org/people/last','http://example.org/people/end'\n\nu(a)\n";
  be += "'http://example.org/people/p7919'\n'http://example.org/people/last'\n";
  std::ofstream(nev, std::ios::binary) << be;
  AthelyezesHatar(std::size_t{16} << 20);
  std::string egy_szal;
  for (int szalak : {1, 2}) {
    SzalSzamBeallit(szalak);
    TarakUrit();
    ASSERT_TRUE(TudasbazisBeolvas(nev).rendben);
    ASSERT_EQ(tabla_szam, 2);
    EXPECT_TRUE(EredmenySzoveg() == be + "\n") << szalak;
    Tabla munka_tabla, seged_tabla;
    SzabalyokKiertekel(munka_tabla, seged_tabla);
    const int r = TablaKeres("r");
    ASSERT_GE(r, 0);
    std::vector<std::string> sorok;
    for (std::int64_t i = 1; i < tabla[r].sor_szam; ++i) {
      const Cella c = tabla[r].Ertek(i, 0);
      sorok.emplace_back(c.Szoveg());
    }
    std::sort(sorok.begin(), sorok.end());
    EXPECT_EQ(sorok, (std::vector<std::string>{"'http://example.org/people/end'", "'http://example.org/people/q1'"}));
    const std::string ki = EredmenySzoveg();
    if (szalak == 1) egy_szal = ki;
    else EXPECT_TRUE(ki == egy_szal) << szalak;
  }
  AthelyezesHatar(0);
  SzalSzamBeallit(0);
  std::remove(nev.c_str());
}

TEST_F(KbFileTest, WriterFramesRulesAndTables) {
  Olvas("");
  EXPECT_EQ(EredmenySzoveg(), "\n");
  Olvas("h(X)\n");
  EXPECT_EQ(EredmenySzoveg(), "h(X)<-\n\n");
  Olvas("h<-a,,b\n\nt(x)\n\n");
  EXPECT_EQ(EredmenySzoveg(), "h<-a,,b\n\nt(x)\n\n");
}

// The size the progress line counts on is the text's, to the byte: rules
// with and without bodies, empty cells, cells held in the cell, longer
// ones and one too long for the cell's length field, tables of no column.
TEST_F(KbFileTest, ResultSizeCountedWithoutTheText) {
  const std::string hosszu(40000, 'h');
  for (const std::string& be :
       {std::string(""), std::string("h(X)\n"), std::string("h<-a,,b\nr(X)<-p(X)\n\nt(x)\n\n"),
        "\nt(a,b,c)\n,,\nx,yz,\n" + std::string(20, 'q') + "," + hosszu + ",1\n\nu()\n\n\n\n",
        std::string("\nt()\n\nv(a)\n\n")}) {
    Olvas(be);
    EXPECT_EQ(EredmenyMeret(), EredmenySzoveg().size()) << be.substr(0, 60);
  }
}

TEST_F(KbFileTest, MissingFileIsReportedWithItsReason) {
  const Allapot a = TudasbazisBeolvas("/nonexistent/kb.txt");
  EXPECT_FALSE(a.rendben);
  EXPECT_EQ(a.uzenet, "A tudasbazis nem olvashato: /nonexistent/kb.txt (No such file or directory)");
  EXPECT_EQ(tabla_szam, 0);
  EXPECT_EQ(szabaly_szam, 0);
}

}  // namespace
