// The thread count and the running of independent pieces of work.
#include "alap/szalak.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Restores the thread count the other tests run with.
class SzalakTest : public ::testing::Test {
 protected:
  void TearDown() override { SzalSzamBeallit(0); }
};

TEST_F(SzalakTest, EveryPieceRunsOnceWhateverTheThreadCount) {
  for (const int szalak : {1, 2, 3, 8}) {
    SzalSzamBeallit(szalak);
    for (const std::size_t db : {0, 1, 2, 7, 1000}) {
      std::vector<std::atomic<int>> futott(db);
      MunkakFuttat(db, [&](std::size_t i) { ++futott[i]; });
      for (std::size_t i = 0; i < db; ++i) ASSERT_EQ(futott[i], 1) << szalak << " threads, piece " << i << " of " << db;
    }
  }
}

TEST_F(SzalakTest, OneThreadRunsThePiecesInOrderInTheCallingThread) {
  SzalSzamBeallit(1);
  std::vector<std::size_t> sorrend;
  std::vector<std::thread::id> szalak;
  MunkakFuttat(5, [&](std::size_t i) {
    sorrend.push_back(i);
    szalak.push_back(std::this_thread::get_id());
  });
  EXPECT_EQ(sorrend, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  for (const std::thread::id id : szalak) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(SzalakTest, NestedCallsRunInTheirPiecesThread) {
  SzalSzamBeallit(4);
  std::atomic<int> masik_szalon{0}, futott{0};
  MunkakFuttat(4, [&](std::size_t) {
    const std::thread::id kulso = std::this_thread::get_id();
    MunkakFuttat(8, [&](std::size_t) {
      ++futott;
      if (std::this_thread::get_id() != kulso) ++masik_szalon;
    });
  });
  EXPECT_EQ(futott, 32);
  EXPECT_EQ(masik_szalon, 0);
}

// The helpers are kept from call to call, and two threads may call at
// once: one has the helpers, the other starts threads of its own. Many
// short calls in a row, each of whose pieces waits for the others, end:
// no call leaves before its helpers are out of its pieces, and none waits
// for a helper that never comes.
TEST_F(SzalakTest, CallsInARowAndSideBySideRunEveryPieceOnce) {
  for (const int szalak : {2, 3, 8}) {
    SzalSzamBeallit(szalak);
    std::atomic<int> hibak{0};
    auto sorozat = [&](std::size_t hivasok) {
      for (std::size_t k = 0; k < hivasok; ++k) {
        const std::size_t db = 1 + k % 9;
        std::vector<std::atomic<int>> futott(db);
        MunkakFuttat(db, [&](std::size_t i) { ++futott[i]; });
        for (std::size_t i = 0; i < db; ++i)
          if (futott[i] != 1) ++hibak;
      }
    };
    std::thread masik(sorozat, 2000);
    sorozat(2000);
    masik.join();
    EXPECT_EQ(hibak, 0) << szalak << " threads";
  }
}

// A call's pieces run side by side: two pieces that each wait for the
// other finish only when they run at once.
TEST_F(SzalakTest, PiecesOfOneCallRunAtOnce) {
  SzalSzamBeallit(2);
  for (int k = 0; k < 200; ++k) {
    std::atomic<int> megjott{0};
    MunkakFuttat(2, [&](std::size_t) {
      ++megjott;
      while (megjott.load() < 2) std::this_thread::yield();
    });
    ASSERT_EQ(megjott, 2) << k;
  }
}

// The first exception reaches the caller as it was thrown, after every
// thread has stopped.
TEST_F(SzalakTest, AnExceptionReachesTheCallerUnchanged) {
  for (const int szalak : {1, 2, 3, 8}) {
    SzalSzamBeallit(szalak);
    std::atomic<int> futott{0};
    EXPECT_THROW(MunkakFuttat(10000,
                              [&](std::size_t i) {
                                ++futott;
                                if (i == 3) throw std::bad_alloc();
                              }),
                 std::bad_alloc)
        << szalak;
    // Alone, the throw stops the loop at once; with threads the others stop
    // at their next piece, which may be after the last (a slow throw, an
    // emulated processor).
    if (szalak == 1) {
      EXPECT_EQ(futott, 4);
    }
    EXPECT_THROW(MunkakFuttat(3, [](std::size_t) { throw std::length_error("x"); }), std::length_error) << szalak;
  }
}

// The caller's own work runs once, on the calling thread, before any piece
// that thread takes; meanwhile the other threads run pieces (one of them
// waits for it here); alone, it comes before every piece. Its exception
// reaches the caller as a piece's would.
TEST_F(SzalakTest, TheCallersOwnWorkRunsFirstOnTheCallingThread) {
  for (const int szalak : {1, 2, 3}) {
    SzalSzamBeallit(szalak);
    const std::thread::id hivo = std::this_thread::get_id();
    std::atomic<int> elobb_futott{0}, utana{0};
    std::atomic<bool> hivo_darabja_elobb{false};
    std::vector<std::atomic<int>> futott(50);
    MunkakFuttatElobb(
        [&] {
          if (std::this_thread::get_id() != hivo) ++utana;
          // With helpers, a piece starts while this runs.
          if (szalak > 1)
            while (futott[0].load() == 0) std::this_thread::yield();
          ++elobb_futott;
        },
        futott.size(),
        [&](std::size_t i) {
          if (std::this_thread::get_id() == hivo && elobb_futott == 0) hivo_darabja_elobb = true;
          if (szalak == 1 && elobb_futott == 0) hivo_darabja_elobb = true;
          ++futott[i];
        });
    EXPECT_EQ(elobb_futott, 1) << szalak;
    EXPECT_EQ(utana, 0) << szalak;
    EXPECT_FALSE(hivo_darabja_elobb) << szalak;
    for (std::size_t i = 0; i < futott.size(); ++i) ASSERT_EQ(futott[i], 1) << szalak << " threads, piece " << i;
    EXPECT_THROW(MunkakFuttatElobb([] { throw std::bad_alloc(); }, 100, [](std::size_t) {}), std::bad_alloc)
        << szalak;
  }
}

std::atomic<pthread_t> kezelo_szala{};
std::atomic<int> kezelve{0};
extern "C" void SzalatJegyzo(int) {
  kezelo_szala.store(::pthread_self());
  ++kezelve;
}

// A signal sent to the process while pieces run is handled by the calling
// thread: the others start with every signal from outside blocked (those of
// their own faults excepted), and the caller's mask is as it was.
TEST_F(SzalakTest, SignalsFromOutsideReachOnlyTheCallingThread) {
  SzalSzamBeallit(4);
  struct sigaction uj = {}, regi;
  uj.sa_handler = SzalatJegyzo;
  sigemptyset(&uj.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &uj, &regi), 0);
  sigset_t elotte, utana;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &elotte);
  const pthread_t hivo = ::pthread_self();
  std::atomic<int> mas_szalon{0}, rossz_maszk{0};
  MunkakFuttat(64, [&](std::size_t i) {
    if (::pthread_equal(::pthread_self(), hivo)) {
      // Leaves pieces to the other threads.
      for (int var = 0; var < 5000 && mas_szalon.load() == 0; ++var)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    const bool elso = ++mas_szalon == 1;
    sigset_t maszk;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &maszk);
    for (const int kivulrol : {SIGUSR1, SIGTERM, SIGINT, SIGHUP, SIGALRM, SIGPIPE, SIGRTMIN})
      if (sigismember(&maszk, kivulrol) != 1) ++rossz_maszk;
    for (const int sajat : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) if (sigismember(&maszk, sajat) != 0) ++rossz_maszk;
    if (elso || i % 16 == 0) ::kill(::getpid(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  for (int var = 0; var < 1000 && kezelve.load() == 0; ++var) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::pthread_sigmask(SIG_SETMASK, nullptr, &utana);
  ::sigaction(SIGUSR1, &regi, nullptr);
  ASSERT_GT(mas_szalon.load(), 0);
  EXPECT_EQ(rossz_maszk.load(), 0);
  ASSERT_GT(kezelve.load(), 0);
  EXPECT_TRUE(::pthread_equal(kezelo_szala.load(), hivo));
  for (int jelzes = 1; jelzes < NSIG; ++jelzes)
    EXPECT_EQ(sigismember(&elotte, jelzes), sigismember(&utana, jelzes)) << "signal " << jelzes;
}

TEST_F(SzalakTest, SlicesCoverTheRangeOnce) {
  for (const int szalak : {1, 2, 3, 8}) {
    SzalSzamBeallit(szalak);
    for (const std::size_t n : {0, 1, 100, 4095, 100000}) {
      std::vector<std::atomic<int>> fedett(n);
      SzeletenkentFuttat(n, 1000, [&](std::size_t eleje, std::size_t veg) {
        for (std::size_t i = eleje; i < veg; ++i) ++fedett[i];
      });
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(fedett[i], 1) << szalak << " threads, " << i << " of " << n;
    }
  }
}

TEST_F(SzalakTest, CountComesFromTheEnvironmentOrTheMachine) {
  const int alap = GepSzalSzam();
  const struct {
    const char* ertek;  // nullptr: unset
    int vart;
  } esetek[] = {
      {"3", 3}, {"1", 1}, {"16", 16}, {nullptr, alap}, {"0", alap}, {"-2", alap},
      {"abc", alap}, {"2x", alap}, {"", alap}, {"99999", alap},
  };
  for (const auto& e : esetek) {
    if (e.ertek) setenv("KBEVAL_THREADS", e.ertek, 1);
    else unsetenv("KBEVAL_THREADS");
    SzalSzamBeallit(0);
    EXPECT_EQ(SzalSzam(), e.vart) << (e.ertek ? e.ertek : "(unset)");
  }
  // Read once: a later change of the environment does not count.
  setenv("KBEVAL_THREADS", "5", 1);
  SzalSzamBeallit(0);
  EXPECT_EQ(SzalSzam(), 5);
  setenv("KBEVAL_THREADS", "6", 1);
  EXPECT_EQ(SzalSzam(), 5);
  unsetenv("KBEVAL_THREADS");
}

// Without KBEVAL_THREADS the count is the processors the process may run
// on, not all the machine's: under taskset a run of 15 threads on 2 cores
// only takes turns.
TEST_F(SzalakTest, DefaultCountFollowsTheProcessorsAllowed) {
  cpu_set_t regi;
  if (sched_getaffinity(0, sizeof regi, &regi) != 0) GTEST_SKIP() << "no CPU affinity here";
  int elso = -1;
  for (int c = 0; c < CPU_SETSIZE && elso < 0; ++c)
    if (CPU_ISSET(c, &regi)) elso = c;
  ASSERT_GE(elso, 0);
  cpu_set_t egy;
  CPU_ZERO(&egy);
  CPU_SET(elso, &egy);
  unsetenv("KBEVAL_THREADS");
  if (sched_setaffinity(0, sizeof egy, &egy) != 0) GTEST_SKIP() << "the CPU affinity cannot be set here";
  SzalSzamBeallit(0);
  const int egy_processzoron = SzalSzam();
  ASSERT_EQ(sched_setaffinity(0, sizeof regi, &regi), 0);
  EXPECT_EQ(egy_processzoron, 1);
  SzalSzamBeallit(0);
  EXPECT_EQ(SzalSzam(), CPU_COUNT(&regi));
}

}  // namespace
