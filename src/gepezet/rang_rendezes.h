// RangosSorrend: the key order of a table's data rows through the ranks of
// each column's distinct cells.
//
// Where every column's cells form a prefix-free set (no cell of a column is
// a proper prefix of another cell of that column), two rows' joined keys
// compare as their cells do, column by column: the first column in which
// the rows differ holds two cells that differ at a byte both have. Rows of
// equal keys are then rows of equal cells. So each cell can stand for its
// rank among its column's distinct cells, and a row for its ranks packed
// into one integer with the row number below them: the rows sort as
// integers (a stable radix sort on the ranks' bits), and de-duplication
// keeps the last row of every run of equal ranks.
//
// Built for tables of few distinct cells per column (codes, small numbers,
// the columns joins copy), where a sort of whole keys reads the same texts
// over and over. The same rows in the same order as KulcsSorrend and
// NormalizaltSorrend (rendezes.h), whatever the number of threads.
#ifndef KBEVAL_RANG_RENDEZES_H_
#define KBEVAL_RANG_RENDEZES_H_

#include "cella/oszlop.h"

// Puts into `sorrend` the data rows of `t` in ascending key order, rows of
// equal keys in row order; with `normalizal` only the rows that
// de-duplication keeps (of every group of equal rows, the last). Returns
// true then. Returns false, leaving `sorrend` empty, when the ranks do not
// apply: a column whose cells are not prefix-free; a column of more than
// 65536 distinct cells, or of more than one per 8 rows, or of more than
// half distinct among its first 16384 rows; or ranks and row numbers that
// do not fit in 64 bits together. The first rows of every column are looked
// at before the rest, so a table of many distinct cells is given up after
// a short look.
bool RangosSorrend(const OszlopNezet& t, bool normalizal, SorLista& sorrend);

#endif  // KBEVAL_RANG_RENDEZES_H_
