// The number of threads and the running of pieces of work on them.
#include "alap/szalak.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

namespace {

// The threads that help MunkakFuttat: started at the first call that needs
// them, each under a SzalJelzesZar, and kept, waiting, until the process
// ends. A run makes thousands of calls, many of a millisecond or less:
// starting a thread for each cost its caller about 60 us and the work
// about 100 us more before the new thread took its first piece.
//
// One call at a time has them (a call made meanwhile by another thread
// starts threads of its own). A call hands them its worker loop and a
// number of places; each helper that wakes while a place is free takes one
// and runs the loop. Once the caller's own loop is done, no place is left
// free, and the caller waits only for the helpers that took one: their
// loops end as soon as no piece is left.
class Segitok {
 public:
  // Runs `sajat` on the calling thread and `dolgozik` on up to `kell`
  // helpers. Returns once every helper that ran it has left it; false,
  // having run nothing, when another call has the helpers.
  bool Futtat(std::size_t kell, const std::function<void()>& dolgozik, const std::function<void()>& sajat) {
    {
      std::lock_guard<std::mutex> zar(zar_);
      if (foglalt_) return false;
      foglalt_ = true;
      while (szalak_ < kell) {
        try {
          const SzalJelzesZar jelzesek;
          std::thread([this] { Var(); }).detach();
          ++szalak_;
        } catch (...) {
          // No thread (std::system_error) or no memory for one: the
          // helpers there are, and the caller, do the work.
          break;
        }
      }
      munka_ = &dolgozik;
      helyek_ = std::min(kell, szalak_);
      ++kor_;
    }
    ebreszto_.notify_all();
    sajat();
    std::unique_lock<std::mutex> zar(zar_);
    helyek_ = 0;
    kesz_.wait(zar, [this] { return bent_ == 0; });
    munka_ = nullptr;
    foglalt_ = false;
    return true;
  }

 private:
  // A helper's life: wait for a call, take a place in it if one is free,
  // run its loop, and wait again.
  void Var() {
    std::uint64_t latott = 0;
    std::unique_lock<std::mutex> zar(zar_);
    for (;;) {
      ebreszto_.wait(zar, [&] { return kor_ != latott; });
      latott = kor_;
      if (helyek_ == 0) continue;
      --helyek_;
      ++bent_;
      const std::function<void()>* munka = munka_;
      zar.unlock();
      (*munka)();
      zar.lock();
      if (--bent_ == 0) kesz_.notify_one();
    }
  }

  std::mutex zar_;
  std::condition_variable ebreszto_;  // a new call
  std::condition_variable kesz_;      // the last helper left a call
  std::size_t szalak_ = 0;            // helpers started
  bool foglalt_ = false;              // a call has the helpers
  const std::function<void()>* munka_ = nullptr;
  std::uint64_t kor_ = 0;   // calls handed out so far
  std::size_t helyek_ = 0;  // places still free in the current call
  std::size_t bent_ = 0;    // helpers running the current call's loop
};

// Never destroyed: its threads wait in it until the process ends.
Segitok& SegitokKeszlet() {
  static Segitok* const segitok = new Segitok;
  return *segitok;
}

}  // namespace

void MunkakFuttat(std::size_t db, const std::function<void(std::size_t)>& munka) { MunkakFuttatElobb(nullptr, db, munka); }

void MunkakFuttatElobb(const std::function<void()>& elobb, std::size_t db,
                       const std::function<void(std::size_t)>& munka) {
  // With `elobb`, the calling thread's share counts as a piece of its own:
  // the helpers start on the others meanwhile.
  const std::size_t szalak = std::min<std::size_t>(db + (elobb ? 1 : 0), static_cast<std::size_t>(SzalSzam()));
  if (szalak <= 1 || darabban) {
    if (elobb) elobb();
    for (std::size_t i = 0; i < db; ++i) munka(i);
    return;
  }
  std::atomic<std::size_t> kovetkezo{0};
  std::atomic<bool> hiba_volt{false};
  std::exception_ptr elso_hiba;
  std::mutex hiba_zar;
  const std::function<void()> dolgozik = [&] {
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
  const std::function<void()> sajat = [&] {
    if (elobb) {
      darabban = true;
      try {
        elobb();
      } catch (...) {
        std::lock_guard<std::mutex> zar(hiba_zar);
        if (!elso_hiba) elso_hiba = std::current_exception();
        hiba_volt.store(true, std::memory_order_relaxed);
      }
    }
    dolgozik();
  };
  if (!SegitokKeszlet().Futtat(szalak - 1, dolgozik, sajat)) {
    // Another thread's call has the helpers: this one starts its own.
    std::vector<std::thread> indult;
    indult.reserve(szalak - 1);
    {
      const SzalJelzesZar zar;
      for (std::size_t t = 1; t < szalak; ++t) {
        try {
          indult.emplace_back(dolgozik);
        } catch (...) {
          break;
        }
      }
    }
    sajat();
    for (std::thread& t : indult) t.join();
  }
  if (elso_hiba) std::rethrow_exception(elso_hiba);
}

void SzeletenkentFuttat(std::size_t n, std::size_t legkisebb,
                        const std::function<void(std::size_t, std::size_t)>& munka) {
  const std::size_t db =
      std::min<std::size_t>(n / std::max<std::size_t>(legkisebb, 1) + 1, static_cast<std::size_t>(SzalSzam()) * 4);
  MunkakFuttat(db, [&](std::size_t s) { munka(n * s / db, n * (s + 1) / db); });
}
