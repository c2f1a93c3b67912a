// Kapcsolas: the planned hash join of several tables, on their columns:
// exactly the rows, in the same order, of their product followed by the
// selection of the rows whose equally named columns agree. The plan
// (kapcsolas_terv.h) chooses the order of the steps from exact counts; the
// steps and the gathering of the result's columns are here. The table's
// face of it is TobbKapcsol and Tabla::Osszekapcsol (tabla.h).
//
// Invariants: the result does not depend on the order of the steps nor on
// the number of threads; every column of the result shares its data with
// the first result column of its name, and no input column is changed.
// Rows are 0-based data rows; lists of them are SorLista (32-bit), and a
// step of 2^32 - 1 rows or more is refused with std::bad_alloc.
//
// Cost: see OszlopokKapcsol; 4 bytes per table per row of every partial
// result, and the result's cells once.
#ifndef KBEVAL_KAPCSOLAS_H_
#define KBEVAL_KAPCSOLAS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cella/oszlop.h"

// How a join joined its tables.
struct KapcsolasTerv {
  std::vector<int> sorrend;              // the tables, by index, in the order joined
  std::vector<std::size_t> lepes_sorok;  // the rows after each of them
};

// The product of `tablak` in the order given (rows of earlier tables vary
// slowest), followed by the selection of the rows in which every two
// equally named columns agree and, for every pair of `egyenlo_nevek` whose
// second name names a column, every column of its first name agrees with
// every column of its second (and so, through a first name of two pairs,
// their second names with each other): exactly those rows, in that order. The
// columns are all columns of the tables in order, under their names (a table
// never filled, sor_szam 0, has a header of empty names); every column of a
// name shares the data of the first column of that name. Names in `elhagy`
// (whose columns the caller will never read) still join the tables, but
// their columns are left out of the result, and not gathered.
//
// The tables are joined on the names they share in the order that builds
// the fewest rows, counted exactly from hash indexes before any row is
// built (or in the order `kenyszer` gives, a permutation of the indexes);
// each row carries the numbers of the rows it came from, which put the
// result back into product order at the end. So the plan changes the cost,
// never the result. With `terv`, the plan is reported there.
// Expected cost: O(input rows + rows built by the steps of the plan +
// result cells), plus the counting, O(rows of the intermediate result per
// table it could join next).
Oszlopok OszlopokKapcsol(const std::vector<OszlopNezet>& tablak,
                         const std::vector<std::pair<std::string, std::string>>& egyenlo_nevek,
                         KapcsolasTerv* terv = nullptr, const std::vector<int>* kenyszer = nullptr,
                         const std::unordered_set<std::string_view>* elhagy = nullptr);

#endif  // KBEVAL_KAPCSOLAS_H_
