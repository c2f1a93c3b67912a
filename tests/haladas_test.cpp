// The progress line's text and the display thread, on a pipe. (The
// terminal itself is tested through the real program, under a
// pseudo-terminal.)
#include "alap/haladas.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// The line of each phase on a wide terminal: what is done of it, the
// bar and percentage where its total is known, the time, the estimate.
TEST(HaladasTest, LineOfEachPhase) {
  HaladasAllas a;
  a.fazis = Fazis::kOlvasas;
  a.olvasott = 3u << 20;
  a.meret = 6u << 20;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 4.2, std::nullopt, 200),
            "kbeval: olvasas  [########--------]  50%  3/6 MB  0:04");
  a.meret = 0;  // a pipe: no total
  EXPECT_EQ(HaladasArany(a), std::nullopt);
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 4.2, std::nullopt, 200), "kbeval: olvasas  3 MB  0:04");

  // Rule 2 of 3, in its join's second step of three: half its rows built.
  a.fazis = Fazis::kSzabalyok;
  a.szabaly = 2;
  a.szabaly_szam = 3;
  a.lepes = 2;
  a.lepes_szam = 3;
  a.varhato = 7000000;
  a.epult = 3500000;
  // The rules before weigh 100, this one 300, the last 100: (100 + 300 * 0.5) / 500.
  a.suly_kesz = 100;
  a.suly = 300;
  a.suly_osszes = 500;
  EXPECT_DOUBLE_EQ(*HaladasArany(a), 0.5);
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 75, 80.5, 200),
            "kbeval: szabaly 2/3  [########--------]  50%  lepes 2/3: 3.5M/7.0M sor  1:15  hatra 1:21");
  a.suly_osszes = 0;  // unweighted: by rules
  EXPECT_DOUBLE_EQ(*HaladasArany(a), (1 + 0.5) / 3);

  a.fazis = Fazis::kNormalizalas;
  a.rendezendo = 4000000;
  a.rendezett = 1000000;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 3725, std::nullopt, 200),
            "kbeval: rendezes  [####------------]  25%  1.0M/4.0M sor  1:02:05");

  a.fazis = Fazis::kIras;
  a.program = "kbsql";
  a.irando = std::uint64_t{27} << 29;  // 13.5 GB
  a.irt = std::uint64_t{14} << 29;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 21, 19, 200),
            "kbsql: iras  [########--------]  51%  7.0/13.5 GB  0:21  hatra 0:19");
}

// A run on a SQL engine: rows sent of the rows to send, then the bytes
// received, whose total the engine does not tell.
TEST(HaladasTest, LinesOfARunOnAnEngine) {
  HaladasAllas a;
  a.program = "kbsql";
  a.fazis = Fazis::kKuldes;
  a.kuldendo = 2700000;
  a.kuldott = 1200000;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 4, 5, 100),
            "kbsql: kuldes  [#######---------]  44%  1.2M/2.7M sor  0:04  hatra 0:05");
  a.fazis = Fazis::kSzabalyok;  // rule statements: by rules, unweighted
  a.szabaly = 3;
  a.szabaly_szam = 5;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 12, std::nullopt, 100), "kbsql: szabaly 3/5  [######----------]  40%  0:12");
  a.fazis = Fazis::kFogadas;
  a.fogadott = 12u << 20;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 31, std::nullopt, 100), "kbsql: fogadas  12 MB  0:31");
}

// The sample lines of the README and the manual page, one per phase.
TEST(HaladasTest, SampleLinesOfTheDocs) {
  HaladasAllas a;
  a.fazis = Fazis::kOlvasas;
  a.meret = 580u << 20;
  a.olvasott = 221u << 20;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 1.3, std::nullopt, 100),
            "kbeval: olvasas  [######----------]  38%  221/580 MB  0:01");
  a.fazis = Fazis::kSzabalyok;
  a.szabaly = 4;
  a.szabaly_szam = 5;
  a.suly_kesz = 3000000;
  a.suly = 3000000;
  a.suly_osszes = 7000000;
  a.lepes = 2;
  a.lepes_szam = 3;
  a.varhato = 7000000;
  a.epult = 3100000;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 9.4, 7.2, 100),
            "kbeval: szabaly 4/5  [##########------]  63%  lepes 2/3: 3.1M/7.0M sor  0:09  hatra 0:08");
  a.fazis = Fazis::kNormalizalas;
  a.rendezendo = 7000000;
  a.rendezett = 2400000;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 14.2, 5.1, 100),
            "kbeval: rendezes  [#####-----------]  34%  2.4M/7.0M sor  0:14  hatra 0:06");
  a.fazis = Fazis::kIras;
  a.irando = std::uint64_t{2765} << 20;
  a.irt = std::uint64_t{614} << 20;
  EXPECT_EQ(HaladasSor(a, HaladasArany(a), 18.9, 8.7, 100),
            "kbeval: iras  [###-------------]  22%  0.6/2.7 GB  0:18  hatra 0:09");
}

// A narrow terminal loses the bar first, then the estimate, then the
// detail; the line never takes the last column.
TEST(HaladasTest, LineFitsTheTerminal) {
  HaladasAllas a;
  a.fazis = Fazis::kIras;
  a.irando = 600u << 20;
  a.irt = 150u << 20;
  const std::string teljes = "kbeval: iras  [####------------]  25%  150/600 MB  0:21  hatra 1:03";
  const struct {
    int szelesseg;
    const char* sor;
  } esetek[] = {
      {200, "kbeval: iras  [####------------]  25%  150/600 MB  0:21  hatra 1:03"},
      {static_cast<int>(teljes.size()) + 1, "kbeval: iras  [####------------]  25%  150/600 MB  0:21  hatra 1:03"},
      {static_cast<int>(teljes.size()), "kbeval: iras  25%  150/600 MB  0:21  hatra 1:03"},
      {44, "kbeval: iras  25%  150/600 MB  0:21"},
      {30, "kbeval: iras  25%  0:21"},
      {12, "kbeval: ira"},
      {0, ""},
  };
  for (const auto& e : esetek)
    EXPECT_EQ(HaladasSor(a, HaladasArany(a), 21.5, 62.2, e.szelesseg), e.sor) << e.szelesseg;
}

// The estimate waits until the share has moved for a while, keeps the
// share from going back, and starts again with each phase.
TEST(HaladasTest, EstimateOnceTheShareMoves) {
  HaladasBecslo b(3.0);
  EXPECT_EQ(b.Hatra(Fazis::kOlvasas, 0.0, 1.0), std::nullopt);
  EXPECT_EQ(b.Hatra(Fazis::kOlvasas, 0.0, 2.0), std::nullopt);
  EXPECT_EQ(b.Hatra(Fazis::kOlvasas, 0.1, 2.5), std::nullopt);  // moves: the clock starts
  EXPECT_EQ(b.Hatra(Fazis::kOlvasas, 0.2, 4.5), std::nullopt);
  const std::optional<double> hatra = b.Hatra(Fazis::kOlvasas, 0.4, 5.5);  // 0.3 in 3 s
  ASSERT_TRUE(hatra.has_value());
  EXPECT_DOUBLE_EQ(*hatra, 6.0);
  b.Hatra(Fazis::kOlvasas, 0.3, 6.0);
  EXPECT_DOUBLE_EQ(b.Arany(), 0.4);
  EXPECT_EQ(b.Hatra(Fazis::kIras, 0.5, 7.0), std::nullopt);
  EXPECT_DOUBLE_EQ(b.Arany(), 0.5);
  EXPECT_EQ(b.Hatra(Fazis::kIras, 0.2, 8.0, 1), std::nullopt);  // another run of the phase
  EXPECT_DOUBLE_EQ(b.Arany(), 0.2);
}

std::string Olvas(int fd) {
  std::string ki;
  char puffer[4096];
  for (ssize_t n; (n = ::read(fd, puffer, sizeof puffer)) > 0;) ki.append(puffer, static_cast<std::size_t>(n));
  return ki;
}

TEST(HaladasTest, ShownAfterTheDelayAndErasedOnStop) {
  int cso[2];
  ASSERT_EQ(::pipe(cso), 0);
  HaladasFazis(Fazis::kSzabalyok);
  HaladasSuly(0, 0, 0);
  HaladasSzabaly(1, 3);
  {
    HaladasKijelzo kijelzo(cso[1], true, std::chrono::milliseconds(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    HaladasSzabaly(2, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    kijelzo.Leallit();
    kijelzo.Leallit();  // a second stop changes nothing
  }
  ::close(cso[1]);
  const std::string ki = Olvas(cso[0]);
  ::close(cso[0]);
  // A pipe has no width: the line takes 79 columns at most.
  EXPECT_EQ(ki,
            "\r\x1b[Kkbeval: szabaly 1/3  [----------------]   0%  0:00"
            "\r\x1b[Kkbeval: szabaly 2/3  [#####-----------]  33%  0:00\r\x1b[K");
}

TEST(HaladasTest, NothingBeforeTheDelayOrWhenOff) {
  for (bool be : {true, false}) {
    int cso[2];
    ASSERT_EQ(::pipe(cso), 0);
    { HaladasKijelzo kijelzo(cso[1], be, std::chrono::milliseconds(be ? 10000 : 0)); }
    ::close(cso[1]);
    EXPECT_EQ(Olvas(cso[0]), "");
    ::close(cso[0]);
  }
}

TEST(HaladasTest, OffOnAPipeAndWithTheVariableAtZero) {
  int cso[2];
  ASSERT_EQ(::pipe(cso), 0);
  EXPECT_FALSE(HaladasKell_e(cso[1]));
  ::close(cso[0]);
  ::close(cso[1]);
  const int tty = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (tty < 0 || ::grantpt(tty) != 0 || ::unlockpt(tty) != 0) GTEST_SKIP() << "no pseudo-terminal";
  const int slave = ::open(::ptsname(tty), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ::unsetenv("KBEVAL_PROGRESS");
  EXPECT_TRUE(HaladasKell_e(slave));
  ::setenv("KBEVAL_PROGRESS", "0", 1);
  EXPECT_FALSE(HaladasKell_e(slave));
  ::setenv("KBEVAL_PROGRESS", "1", 1);
  EXPECT_TRUE(HaladasKell_e(slave));
  ::unsetenv("KBEVAL_PROGRESS");
  ::close(slave);
  ::close(tty);
}

}  // namespace
