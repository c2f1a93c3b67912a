// The knowledge-base reader: a file in the format of kb_file.h into the
// rule store and the table store (tabla/store.h), rules and table blocks
// in file order.
//
// The reader maps the file into memory (or reads it, when it cannot be
// mapped) and hands it to SzovegTar: a cell holds a short text itself and
// points into the file for a longer one, so a table of millions of rows
// costs 8 bytes per cell. The pages of a block whose cells are mostly short
// leave memory once it is read.
// A mapped file that shrinks while the run goes on raises SIGBUS when the
// lost bytes are touched; main() reports that.
//
// Invariants: a read only appends, to the stores and to the Forras named by
// ForrasJegyez(); a table block becomes one stored table, as wide as its
// last line (as its header when it has no data lines). The rows and cells
// read do not depend on the number of threads.
//
// Ownership: the file's bytes belong to SzovegTar for the rest of the run
// (cells point into them); the Forras and the callback of the hooks below
// are the caller's. The hooks are process-wide settings, and one read runs
// at a time.
//
// Cost: O(bytes of the file). The data lines of a table block are counted
// first, then cut into tokens straight into columns allocated once; a
// large block is read by several threads (alap/szalak.h), in stretches of
// whole lines.
#ifndef KBEVAL_KB_OLVASO_H_
#define KBEVAL_KB_OLVASO_H_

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

// The size from which a mapped block of long texts is moved to memory of
// huge pages once read (0: the default, 256 MiB). For tests of the move
// on small files.
void AthelyezesHatar(std::size_t bajtok);

// Reads the named file into the stores, which must be empty. A file that
// cannot be opened or read (missing, no permission, a directory, a read
// error) leaves the stores empty and gives a message naming the file and
// the system's reason.
Allapot TudasbazisBeolvas(const std::string& fajlnev);

// Reads a knowledge base held in memory (copied into SzovegTar first).
void TudasbazisOlvas(std::string_view tartalom);

#endif  // KBEVAL_KB_OLVASO_H_
