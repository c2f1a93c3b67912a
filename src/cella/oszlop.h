// Oszlop: a column of cells, the lists of rows that pick from columns, and
// the read-only view of a set of columns that the machinery below the table
// (sort, de-duplication, hash indexes, the join) works on.
//
// A set of columns stands for a relation the way Tabla (tabla.h) holds one:
// cella[k] is column k, its name (the header cell, row 0) and its data
// cells (rows 1 to sor_szam - 1); sor_szam counts the header row too (0 =
// never filled, 1 = header only); cella.size() == oszlop_szam and every
// column holds sor_szam - 1 data cells (none while sor_szam is 0). Rows are
// 0-based data rows wherever they are listed.
//
// Cost: a view is three words and a span, made and copied in O(1); the data
// of a column is shared through its shared_ptr, so handing columns from one
// set to another costs O(columns), not O(cells).
#ifndef KBEVAL_OSZLOP_H_
#define KBEVAL_OSZLOP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "alap/nagy_foglalo.h"
#include "cella/cella.h"

// The data cells of one column, rows 1.. in order.
using OszlopAdat = NagyVektor<Cella>;

// A list of data rows (0-based), as filters and joins build them. Row
// numbers take 32 bits: a table of 2^32 rows with a column would need
// 32 GiB for that column alone, and the operations that build such lists
// refuse larger tables with std::bad_alloc.
using Sorszam = std::uint32_t;
using SorLista = NagyVektor<Sorszam>;

// One column: its name and its data. The data may be shared with other
// columns and tables; whoever changes it in place first makes sure it is
// the only owner (use_count() == 1), and copies it otherwise.
struct Oszlop {
  Cella nev;                         // the header cell, row 0
  std::shared_ptr<OszlopAdat> adat;  // never null
};

// Columns read and not changed, with the counts of the relation they make
// up (the fields are named as Tabla's are). The columns belong to whoever
// made the view, and must outlive it.
struct OszlopNezet {
  std::span<const Oszlop> cella;
  std::int64_t sor_szam = 0;
  int oszlop_szam = 0;

  std::size_t AdatSorok() const {
    return sor_szam > 0 ? static_cast<std::size_t>(sor_szam - 1) : 0;
  }
};

// Columns built by the machinery (a join's result), owned, with their
// counts; the same invariants as a view. Tabla takes them over without
// copying a cell.
struct Oszlopok {
  std::vector<Oszlop> cella;
  std::int64_t sor_szam = 0;
  int oszlop_szam = 0;

  OszlopNezet Nezet() const { return {cella, sor_szam, oszlop_szam}; }
};

// The data rows of `t`, refusing (std::bad_alloc) sets whose row numbers
// need more than 32 bits (see Sorszam).
std::size_t ListazhatoSorok(const OszlopNezet& t);

// Column `k`'s name as the product and the union see it: a relation that
// was never filled has a header of empty names and no data.
inline Cella FejCella(const OszlopNezet& t, int k) { return t.sor_szam > 0 ? t.cella[k].nev : Cella(); }

// An empty column with room for `sorok` cells, to be filled by appending
// (a column made at its size would be cleared first, for nothing).
std::shared_ptr<OszlopAdat> FoglaltOszlop(std::size_t sorok);

// A column of `sorok` cells whose contents are undefined, for a column
// whose every cell is written before it is read (see NyersVektor).
std::shared_ptr<OszlopAdat> NyersOszlop(std::size_t sorok);

// A column of `sorok` cells, each `cella`, filled in slices side by side.
std::shared_ptr<OszlopAdat> EgyformaOszlop(std::size_t sorok, Cella cella);

// The cells of `forras` at the rows `sorok`, in that order, gathered in
// slices side by side. O(rows listed).
std::shared_ptr<OszlopAdat> Gyujt(const OszlopAdat& forras, const SorLista& sorok);
// The same for the rows [eleje, veg) of `sorok` only, into those of `cel`.
void GyujtSzelet(const OszlopAdat& forras, const SorLista& sorok, OszlopAdat& cel, std::size_t eleje,
                 std::size_t veg);

#endif  // KBEVAL_OSZLOP_H_
