// The writer of the result file: the stores (tabla/store.h) as a knowledge
// base in the format of kb_file.h: the rules as stored, an empty line, then
// each table in store order as a header line, its rows and an empty line.
//
// Invariants: the stores are only read. A target is either left as it was
// or holds the whole result: a regular file takes its new content by one
// rename (see Kiir). The text does not depend on the number of threads.
//
// Ownership: EredmenySzoveg's text is the caller's; Kiir's goes out in
// blocks of 1 MiB of its own. The temporary name of a result being written
// is process-wide, changed only while the stopping signals are blocked, for
// IdeiglenesTorol().
//
// Cost: O(bytes written). A large table's rows are put into text on
// several threads, a few pieces per thread at a time, never the whole table
// at once. With more than one thread, a thread of its own makes a new file
// durable every 16 MiB written, so the fsync at the end waits for little.
#ifndef KBEVAL_KB_IRO_H_
#define KBEVAL_KB_IRO_H_

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "alap/allapot.h"

// The result file's content for the current stores.
std::string EredmenySzoveg();

// Its size in bytes, EredmenySzoveg().size(), counted without making it.
std::uint64_t EredmenyMeret();

// The signals that stop a run: every one whose default action ends the
// process and that is not the mark of a crash (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGSYS, SIGTRAP) or uncatchable (SIGKILL). Their
// handlers (installed by main()) end the process by JelzessalLeall. The
// real-time signals, numbered at run time, stop a run too (see
// MegallitoJelzesek).
inline constexpr int kMegallitoJelzesek[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
    SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// kMegallitoJelzesek and, where the system has them, the real-time signals
// SIGRTMIN..SIGRTMAX. Settled by the first call (not from a handler).
const sigset_t& MegallitoJelzesek();

// Ends the process by `jelzes` as a stopping signal does: removes the
// temporary name of the result (IdeiglenesTorol) and the progress line,
// then raises `jelzes` with its default action, so the caller sees the
// usual status. Safe in a signal handler, and called outside one too.
[[noreturn]] void JelzessalLeall(int jelzes) noexcept;

// SIGPIPE and SIGXFSZ are also raised by a write of the result that fails
// (a pipe without reader, a file past the size limit). The handler of a
// stopping signal asks this first: true when `jelzes` is one of the two
// and came while the result was being written; it is then noted, and the
// handler returns. When the write failed for that very reason (EPIPE,
// EFBIG), Kiir removes what it created and returns the failure, and main()
// reports it and then ends by the noted signal (HalasztottJelzes). Sent by
// another process during a write that goes well (or fails otherwise), it
// ends the run at once by JelzessalLeall, as every stopping signal does.
// Safe in a signal handler.
bool IrasJelzesHalaszt(int jelzes) noexcept;

// The signal that IrasJelzesHalaszt noted, or 0.
int HalasztottJelzes() noexcept;

// Blocks MegallitoJelzesek() in the calling thread for its lifetime. Kiir
// holds one while it creates a temporary name and notes it, and while it
// renames it and forgets it, so a handler sees either both or neither.
class JelzesZar {
 public:
  JelzesZar();
  ~JelzesZar();
  JelzesZar(const JelzesZar&) = delete;
  JelzesZar& operator=(const JelzesZar&) = delete;

 private:
  sigset_t regi_;
};

// Writes the stores to the named file. A regular file (or a missing one) is
// replaced whole: the result goes to a new file in the same folder, is
// flushed to disk and only then takes the target's name, keeping an
// existing file's permission bits, and its owner and group where the
// process may set them (as root may). The new file has no name until it is
// complete (O_TMPFILE), so a run stopped in any way leaves nothing behind;
// where the file system refuses such files (or KBEVAL_TEST_NO_TMPFILE=1
// says to act as if it did) it is a named temporary ".kbeval-XXXXXX", which
// the handlers of the stopping signals remove. On any failure the target is
// left as it was and no new file stays behind. A symbolic link is
// followed. A target that exists and is not a regular file (a terminal, a
// pipe, /dev/null) is written directly, and a name for one of this
// process's own descriptors (/dev/stdout, /dev/fd/N) is written through
// that descriptor, at its offset, without truncating.
Allapot Kiir(std::string fajlnev);

// The tables' part of a result made elsewhere than in the stores (an
// engine's rows, already sorted and free of duplicates): its size in bytes
// and a function that hands that text, in order, to the sink it is given.
// The rules still come from the stores.
struct TablaSzoveg {
  std::uint64_t meret = 0;
  std::function<void(const std::function<void(std::string_view)>&)> ad;
};

// Writing the result while the run goes on. After KoraiKiirasEngedi(fajlnev),
// KoraiKiir(n) writes the rules and then the stored tables before table n
// that are not written yet into a new file for `fajlnev`, which
// Kiir(fajlnev) then completes with the rest and names, as it names a
// result written whole. KoraiKiir returns how many tables, from the first,
// the file holds: the run need not keep their rows. Where Kiir would not
// replace a regular file (or make a new one) through an unnamed file that
// it can name, or when the new file cannot be made, nothing is written
// before Kiir and KoraiKiir returns 0. A run that ends without Kiir leaves
// nothing of the new file. REQUIRES: the tables before n are final: sorted,
// free of duplicates, and no rule reads or changes them.
void KoraiKiirasEngedi(std::string fajlnev);
int KoraiKiir(int n);

// Kiir, with the stored rules followed by `tablak` in place of the stored
// tables.
Allapot Kiir(std::string fajlnev, const TablaSzoveg& tablak);

// Removes the temporary name of the result being written or renamed, if
// there is one. Safe to call from a signal handler.
void IdeiglenesTorol() noexcept;

#endif  // KBEVAL_KB_IRO_H_
