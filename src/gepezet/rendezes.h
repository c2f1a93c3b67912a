// Rendezes: the order of a table's data rows by their keys, for sorting and
// de-duplicating a table. Works on the table's columns (OszlopNezet,
// oszlop.h), below the table itself.
//
// The key of a data row is its cells joined without separator; keys are
// compared byte by byte as unsigned values, a proper prefix first. Rows are
// 0-based data rows. Neither function changes the columns; the caller
// reorders them (Tabla::Rendez, Tabla::Normalizal).
//
// Method: a radix sort on an 8-byte prefix of the keys (split in place for
// large tables, finished in a cache-sized buffer), then runs of equal
// prefixes settled a chunk of 8 bytes at a time, each run first skipping
// the bytes that all its keys share (long IRI prefixes are read once per
// row, not once per chunk); a run of two rows, or one left after 16 chunk
// passes, by comparing its keys from the first byte not known to be equal.
// Cost O(n log n) and one entry of 16 bytes per row.
// A large table is split by the leading bits in which its keys' chunks
// differ, and the parts are sorted side by side (MunkakFuttat); where all
// its keys share a prefix (as a sample of 256 rows first suggests), one
// pass checks every row against it and takes the row's chunk after it.
// The order is the same whatever the number of threads; splitting on
// several threads takes a second array of 8 bytes per row for a moment. Tables of 4096 rows and
// more whose columns each hold a prefix-free set of few distinct cells are
// sorted by the ranks of their cells instead (RangosSorrend,
// rang_rendezes.h), with the same result.
#ifndef KBEVAL_RENDEZES_H_
#define KBEVAL_RENDEZES_H_

#include "cella/oszlop.h"

// Tables of this many data rows and more are sorted on all threads
// (SzalSzam()); smaller ones on the calling thread alone.
constexpr std::size_t kParhuzamosSorok = std::size_t{1} << 16;

// The data rows of `t` in ascending key order; rows with equal keys in row
// order (a stable sort).
SorLista KulcsSorrend(const OszlopNezet& t);

// The data rows that de-duplication keeps (of every group of cell-by-cell
// equal rows, the last), in ascending key order, rows of equal keys in row
// order: the rows and order of de-duplicating and then sorting.
SorLista NormalizaltSorrend(const OszlopNezet& t);

#endif  // KBEVAL_RENDEZES_H_
