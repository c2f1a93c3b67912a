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

TEST(HaladasTest, LineOfEachPhase) {
  HaladasAllas a;
  a.fazis = Fazis::kOlvasas;
  a.olvasott = 3u << 20;
  a.meret = 5000ull << 20;
  EXPECT_EQ(HaladasSor(a), "kbeval: olvasas, 3 MB / 5000 MB");
  a.fazis = Fazis::kSzabalyok;
  a.szabaly = 2;
  a.szabaly_szam = 9;
  EXPECT_EQ(HaladasSor(a), "kbeval: szabaly 2 / 9");
  a.fazis = Fazis::kNormalizalas;
  a.tabla = 4;
  a.tabla_szam = 6;
  EXPECT_EQ(HaladasSor(a), "kbeval: rendezes, tabla 4 / 6");
  a.fazis = Fazis::kIras;
  a.irt = 12u << 20;
  EXPECT_EQ(HaladasSor(a), "kbeval: iras, 12 MB kiirva");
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
  EXPECT_EQ(ki, "\r\x1b[Kkbeval: szabaly 1 / 3\r\x1b[Kkbeval: szabaly 2 / 3\r\x1b[K");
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
