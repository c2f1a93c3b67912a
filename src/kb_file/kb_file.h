// The knowledge-base file: its reader and the writer of the result file.
//
// Format (both ways): rule lines up to the first empty line; then table
// blocks, each a header line name(col,...), data lines v,v,... and an empty
// line. A line ends at "\n"; a "\r" directly before it is not part of the
// line. Texts are bytes: nothing is trimmed, quoted or escaped.
//
// The reader maps the file into memory (or reads it, when it cannot be
// mapped) and hands it to SzovegTar: a cell holds a short text itself and
// points into the file for a longer one, so a table of millions of rows
// costs 8 bytes per cell. The pages of a block whose cells are mostly short
// leave memory once it is read.
// A mapped file that shrinks while the run goes on raises SIGBUS when the
// lost bytes are touched; main() reports that.
#ifndef KBEVAL_KB_FILE_H_
#define KBEVAL_KB_FILE_H_

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "alap/allapot.h"

// Where the parts of a knowledge base stand in its file, recorded by the
// reader only when asked (ForrasJegyez), for tools that point at lines.
// Lines count from 1. Rule i of the file is line i + 1.
struct TablaForras {
  int fejsor = 0;             // the line of the header line
  std::string fejsor_szoveg;  // the header line as read
  std::vector<int> tokenek;   // the token count of each data line, in order
};
struct Forras {
  std::vector<std::string> szabaly_sorok;  // each rule line as read
  std::vector<TablaForras> tablak;         // one per table block, in store order
};

// Makes the following reads append to `forras` (nullptr: record nothing,
// the default). The caller keeps `forras` alive while reads go on.
void ForrasJegyez(Forras* forras);

// Makes the following reads call `kesz(i)` with the store index of each
// table block as soon as the block is read, before the next one is
// (nullptr: call nothing, the default).
void TablaKeszJelez(void (*kesz)(int));

// Reads the named file into the stores, which must be empty. A file that
// cannot be opened or read (missing, no permission, a directory, a read
// error) leaves the stores empty and gives a message naming the file and
// the system's reason.
Allapot TudasbazisBeolvas(const std::string& fajlnev);

// Reads a knowledge base held in memory (copied into SzovegTar first).
void TudasbazisOlvas(std::string_view tartalom);

// The result file's content for the current stores.
std::string EredmenySzoveg();

// The signals that stop a run and whose handlers (installed by main())
// call IdeiglenesTorol() before the process ends by the same signal.
inline constexpr int kMegallitoJelzesek[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Blocks kMegallitoJelzesek in the calling thread for its lifetime. Kiir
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
// the handlers of kMegallitoJelzesek remove. On any failure the target is
// left as it was and no new file stays behind. A symbolic link is
// followed. A target that exists and is not a regular file (a terminal, a
// pipe, /dev/null) is written directly, and a name for one of this
// process's own descriptors (/dev/stdout, /dev/fd/N) is written through
// that descriptor, at its offset, without truncating.
Allapot Kiir(std::string fajlnev);

// Removes the temporary name of the result being written or renamed, if
// there is one. Safe to call from a signal handler.
void IdeiglenesTorol() noexcept;

#endif  // KBEVAL_KB_FILE_H_
