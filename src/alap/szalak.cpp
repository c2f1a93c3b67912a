// The number of threads and the running of pieces of work on them.
#include "alap/szalak.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// 0 until settled.
std::atomic<int> szal_szam{0};

// True in a thread while it runs a piece: a call from there runs serially.
thread_local bool darabban = false;

int KornyezetbolSzalSzam() {
  if (const char* ertek = std::getenv("KBEVAL_THREADS")) {
    char* veg = nullptr;
    const long n = std::strtol(ertek, &veg, 10);
    // A count beyond any machine's is taken as a mistake, like text.
    if (veg != ertek && *veg == '\0' && n >= 1 && n <= 1024) return static_cast<int>(n);
  }
  return GepSzalSzam();
}

}  // namespace

int GepSzalSzam() {
  // The processors this process may run on: under taskset or a cpuset the
  // machine has more than the run can use, and threads beyond those only
  // take turns.
  cpu_set_t szabad;
  CPU_ZERO(&szabad);
  if (::sched_getaffinity(0, sizeof szabad, &szabad) == 0) {
    const int n = CPU_COUNT(&szabad);
    if (n >= 1) return n;
  }
  const unsigned gep = std::thread::hardware_concurrency();
  return gep >= 1 ? static_cast<int>(gep) : 1;
}

SzalJelzesZar::SzalJelzesZar() {
  sigset_t kivulrol;
  sigfillset(&kivulrol);
  for (const int sajat : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&kivulrol, sajat);
  ::pthread_sigmask(SIG_BLOCK, &kivulrol, &regi_);
}

SzalJelzesZar::~SzalJelzesZar() { ::pthread_sigmask(SIG_SETMASK, &regi_, nullptr); }

int SzalSzam() {
  int n = szal_szam.load(std::memory_order_relaxed);
  if (n == 0) {
    n = KornyezetbolSzalSzam();
    szal_szam.store(n, std::memory_order_relaxed);
  }
  return n;
}

void SzalSzamBeallit(int szalak) { szal_szam.store(szalak > 0 ? szalak : 0, std::memory_order_relaxed); }

void MunkakFuttat(std::size_t db, const std::function<void(std::size_t)>& munka) {
  const std::size_t szalak = std::min<std::size_t>(db, static_cast<std::size_t>(SzalSzam()));
  if (szalak <= 1 || darabban) {
    for (std::size_t i = 0; i < db; ++i) munka(i);
    return;
  }
  std::atomic<std::size_t> kovetkezo{0};
  std::atomic<bool> hiba_volt{false};
  std::exception_ptr elso_hiba;
  std::mutex hiba_zar;
  auto dolgozik = [&] {
    darabban = true;
    for (;;) {
      if (hiba_volt.load(std::memory_order_relaxed)) break;
      const std::size_t i = kovetkezo.fetch_add(1, std::memory_order_relaxed);
      if (i >= db) break;
      try {
        munka(i);
      } catch (...) {
        std::lock_guard<std::mutex> zar(hiba_zar);
        if (!elso_hiba) elso_hiba = std::current_exception();
        hiba_volt.store(true, std::memory_order_relaxed);
      }
    }
    darabban = false;
  };
  std::vector<std::thread> indult;
  indult.reserve(szalak - 1);
  {
    const SzalJelzesZar zar;
    for (std::size_t t = 1; t < szalak; ++t) {
      try {
        indult.emplace_back(dolgozik);
      } catch (...) {
        // No thread (std::system_error) or no memory for one: the threads
        // that did start, and this one, do the work.
        break;
      }
    }
  }
  dolgozik();
  for (std::thread& t : indult) t.join();
  if (elso_hiba) std::rethrow_exception(elso_hiba);
}

void SzeletenkentFuttat(std::size_t n, std::size_t legkisebb,
                        const std::function<void(std::size_t, std::size_t)>& munka) {
  const std::size_t db =
      std::min<std::size_t>(n / std::max<std::size_t>(legkisebb, 1) + 1, static_cast<std::size_t>(SzalSzam()) * 4);
  MunkakFuttat(db, [&](std::size_t s) { munka(n * s / db, n * (s + 1) / db); });
}
