// Szalak: the threads of a run, and running independent pieces of work on
// them.
//
// The number of threads is settled once, at the first question: the
// environment variable KBEVAL_THREADS when it holds a whole number from 1
// to 1024, otherwise the hardware threads the process may run on (its CPU
// affinity, as taskset or a cpuset leaves it; at least 1). With one
// thread nothing here starts a thread: every piece runs in the calling
// thread, in index order, as a plain single-threaded program would.
//
// Threads are the standard library's. The threads that help a call are
// started at the first call that needs them and then kept, waiting, for
// the calls after it; a call returns only once every helper has left its
// work, so no piece of a call outlives it. They start with every signal
// from outside blocked (SzalJelzesZar) and keep it so.
//
// Pieces of one call must be independent: none reads what another writes.
// Work whose pieces each write only their own output then gives the same
// result whatever the number of threads.
#ifndef KBEVAL_SZALAK_H_
#define KBEVAL_SZALAK_H_

#include <signal.h>

#include <cstddef>
#include <functional>

// While alive, blocks in the calling thread every signal that comes from
// outside (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGSYS, which a
// thread's own fault raises, stay as they were). A thread started meanwhile
// inherits the mask and keeps it, so the handlers of such signals run on
// the main thread only: where it blocks them around a step that they must
// not interrupt, no other thread takes them instead. Every thread of the
// program starts under one.
class SzalJelzesZar {
 public:
  SzalJelzesZar();
  ~SzalJelzesZar();
  SzalJelzesZar(const SzalJelzesZar&) = delete;
  SzalJelzesZar& operator=(const SzalJelzesZar&) = delete;

 private:
  sigset_t regi_;
};

// The number of threads a run uses, at least 1.
int SzalSzam();

// The hardware threads this process may run on now (its CPU affinity; where
// that cannot be read, the machine's), at least 1.
int GepSzalSzam();

// Sets the number of threads from now on (for tests and tools); 0 settles
// it again from the environment and the machine. REQUIRES: no MunkakFuttat
// running.
void SzalSzamBeallit(int szalak);

// Runs munka(0), ..., munka(db - 1), each exactly once, on up to SzalSzam()
// threads, the calling thread among them; each thread that is free takes
// the next piece in index order. Returns when every piece has finished.
// When pieces throw, no further piece is started, and once every thread has
// stopped the first exception thrown is rethrown in the caller (so
// std::bad_alloc stays std::bad_alloc). Called from inside a piece, or when
// no thread can be started, the pieces run in the calling thread: threads
// never nest.
void MunkakFuttat(std::size_t db, const std::function<void(std::size_t)>& munka);

// As MunkakFuttat, but the calling thread first runs elobb() (when given),
// while the other threads start on the pieces: for work that belongs on the
// calling thread, such as handing on what an earlier call made. With one
// thread, elobb() and then the pieces in index order. An exception from
// elobb() counts as one from a piece.
void MunkakFuttatElobb(const std::function<void()>& elobb, std::size_t db,
                       const std::function<void(std::size_t)>& munka);

// Runs munka(eleje, veg) on slices that cover [0, n) without overlap, side
// by side through MunkakFuttat: a few slices per thread (so that a thread
// slowed by others still finds work), none shorter than `legkisebb` where
// n allows. How [0, n) is cut depends on the number of threads.
void SzeletenkentFuttat(std::size_t n, std::size_t legkisebb,
                        const std::function<void(std::size_t, std::size_t)>& munka);

#endif  // KBEVAL_SZALAK_H_
