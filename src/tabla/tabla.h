// Tabla: a named relation. Row 0 holds the column names, rows 1.. the data.
//
// Invariants: every row has oszlop_szam cells; sor_szam counts the header row
// too (0 = never filled, 1 = header only); column names may repeat. Cells are
// byte strings (Cella), ordered byte by byte as unsigned values, a proper
// prefix first.
//
// Storage is by column: cella[k] is column k, its header cell and its data
// cells (rows 1 to sor_szam - 1). The data of a column is shared between
// copies of a table and copied only when one of them changes it, so
// assignment, projection and copying a column cost O(columns), not O(cells).
// The grid always covers exactly the extent: cella.size() == oszlop_szam and
// every column holds sor_szam - 1 data cells (none while sor_szam is 0).
// Whoever changes the counts through the public fields keeps that true;
// inside the extent a cell that nothing wrote is the empty text.
//
// Tabla is a value. Assignment copies cells and counts, never nev: a table's
// name is set only by whoever files it under a name. Copy construction
// (needed by the stores' containers) copies the name as well.
//
// Filters, binding, sorting and de-duplication change the table in place and
// keep the relative order of the rows they keep; product, join and union
// leave their operands alone and return a new table with an empty name.
//
// The table is the face of the machinery below it: the key sort and the
// rank sort (gepezet/rendezes.h, rang_rendezes.h), de-duplication through a
// hash index (gepezet/sor_index.h), the selection of equal names
// (gepezet/azonos_nevek.h) and the planned join (gepezet/kapcsolas.h) work
// on its columns (OszlopNezet, cella/oszlop.h) and return lists of rows or
// new columns, which the table applies or takes over.
#ifndef KBEVAL_TABLA_H_
#define KBEVAL_TABLA_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "alap/nagy_foglalo.h"
#include "cella/cella.h"
#include "cella/oszlop.h"
#include "gepezet/kapcsolas.h"
#include "gepezet/rendezes.h"

class Tabla {
 public:
  std::string nev;
  std::vector<Oszlop> cella;
  std::int64_t sor_szam = 0;
  int oszlop_szam = 0;

  Tabla() = default;
  Tabla(const Tabla&) = default;
  Tabla(Tabla&&) noexcept = default;
  // The table of columns the machinery built (a join's result), with an
  // empty name. O(columns): the data is taken over, not copied.
  explicit Tabla(Oszlopok oszlopok);
  // Copies the source's cells and counts; nev stays. Self-assignment is a
  // no-op. O(columns): the data is shared until one side changes it.
  Tabla& operator=(const Tabla& forras);
  Tabla& operator=(Tabla&& forras) noexcept;

  // The cell at row `sor`, column `oszlop`. REQUIRES: inside the extent.
  Cella Ertek(std::int64_t sor, int oszlop) const {
    return sor == 0 ? cella[oszlop].nev : (*cella[oszlop].adat)[sor - 1];
  }
  std::size_t AdatSorok() const {
    return sor_szam > 0 ? static_cast<std::size_t>(sor_szam - 1) : 0;
  }
  // The columns and counts as the machinery reads them. O(1); valid until
  // the table's columns change.
  OszlopNezet Nezet() const { return {cella, sor_szam, oszlop_szam}; }

  // Appends a column named `nev_cella` holding `adat`.
  // REQUIRES: adat->size() == AdatSorok().
  void OszlopHozzaad(Cella nev_cella, std::shared_ptr<OszlopAdat> adat);

  // The first column (from column 0 on) whose name equals `nev_szoveg`, or
  // -1. O(columns).
  int OszlopKeres(std::string_view nev_szoveg) const;

  // The table in the dump's line format: nev(header,...) and one line per
  // data row, cells joined by ",", every line ending in "\n".
  std::string Szovegkent() const;

  // Writes Szovegkent() to standard output, flushing at every line end.
  void Kiir() const;

  // Binds a relation atom name(t0,t1,...) to this copy of its table: the
  // header becomes the terms (up to the first empty one), columns beyond
  // them are dropped, columns beyond the old width are added with empty
  // cells, and only the rows whose cells equal every constant term are
  // kept. A term is a constant here when it begins with an apostrophe,
  // converts to a number greater than zero, or is exactly "0". O(cells).
  void Szures_szabaly(std::string atom);

  // The binding of Szures_szabaly with its terms already read: the header
  // becomes `nevek`, columns beyond them go, columns beyond the old width
  // come with empty cells, and only the rows whose cell in every column of
  // `konstansok` equals that column's name stay. With `tartott`, the data
  // rows kept (0-based, ascending) are put there. O(cells tested).
  void Kot(const std::vector<std::string>& nevek, const std::vector<int>& konstansok, SorLista* tartott = nullptr);

  // The comparison filter of a body atom left<right, left=right or
  // left>right: keeps the data rows whose cells in every column named
  // `left` compare so with the literal right side; numerically when the
  // right side does not begin with an apostrophe and is a number, as text
  // otherwise. An atom without operator, or a left side naming no column,
  // keeps every row. O(cells).
  void Szures(std::string atom);

  // The filter of Szures with the atom already split: `muvelet` is '<', '='
  // or '>'; `numerikus` compares the cells' values with `jobb_szam`, text
  // mode compares them with `jobb` in byte order. O(cells tested).
  void Szur(std::string_view bal, char muvelet, std::string_view jobb, bool numerikus, std::int32_t jobb_szam);

  // Keeps the rows in which every two equally named columns hold the same
  // text. Removes no column. O(rows x pairs of equal names).
  void Rosszat_ki();

  // The Cartesian product of `elso` by `masodik`: elso's columns then
  // masodik's, rows of elso varying slowest. Does not use *this. An operand
  // with sor_szam 0 counts as a header of empty names without data rows.
  // O(result cells).
  Tabla Osszeszoroz(const Tabla& elso, const Tabla& masodik) const;

  // Exactly Osszeszoroz(*this, masik) followed by Rosszat_ki(), without
  // building the product: a hash join on the names the operands share.
  // Expected O(input cells + result cells).
  Tabla Osszekapcsol(const Tabla& masik) const;

  // The union by appending: `jobb`'s header and width, jobb's data rows,
  // then this table's data rows cut or padded with empty cells to that
  // width. O(result cells) for the changed columns.
  Tabla operator+(const Tabla& jobb) const;

  // The same table as ((this + jobbak[0]) + jobbak[1]) + ..., built in one
  // pass: the last operand's header and width, the operands' data rows from
  // the last to the first, then this table's. Cost O(result cells), where
  // the chain of unions would copy the growing table at every step.
  Tabla Unio(const std::vector<const Tabla*>& jobbak) const;

  // Sorts the data rows ascending by their key, the cells of the row joined
  // without separator, in byte order; rows with equal keys keep their
  // relative order. Row 0 stays put. O(n log n) comparisons, no key built.
  void Rendez();

  // Removes every data row that has a cell-by-cell equal row after it: of
  // equal rows the last survives, and survivors keep their order. Expected
  // O(cells).
  void Redukal();

  // Redukal() then Rendez(), in one sort: the rows that survive and their
  // order are the same, and no hash index is built. O(n log n).
  void Normalizal();

  // Lets go of every data row: the name and the columns' names stay, and
  // the memory of the cells goes back (to whatever else shares it, once
  // nothing does). O(columns).
  void SorokatElenged();

 private:
  // Keeps the data rows listed in `marado` (ascending, 0-based data rows).
  void AdatSorokatTart(const SorLista& marado);
  // Reorders the data rows: row i becomes old row sorrend[i].
  void AdatSorokatRendez(const SorLista& sorrend);
};

// The data rows of `t`, refusing (std::bad_alloc) tables whose row numbers
// need more than 32 bits (see Sorszam).
inline std::size_t ListazhatoSorok(const Tabla& t) { return ListazhatoSorok(t.Nezet()); }

// Column `k`'s name as the product and the union see it: a table that was
// never filled has a header of empty names and no data.
inline Cella FejCella(const Tabla& t, int k) { return FejCella(t.Nezet(), k); }

// The join of `tablak` as OszlopokKapcsol (gepezet/kapcsolas.h) builds it,
// as a table with an empty name: the product of the tables in the order
// given followed by the selection of the rows whose equally named columns
// agree (and the names of `egyenlo_nevek` pairs, as there), joined in the
// order that builds the fewest rows (or `kenyszer`'s), reported in `terv`;
// the columns of names in `elhagy` left out.
Tabla TobbKapcsol(const std::vector<const Tabla*>& tablak,
                  const std::vector<std::pair<std::string, std::string>>& egyenlo_nevek,
                  KapcsolasTerv* terv = nullptr, const std::vector<int>* kenyszer = nullptr,
                  const std::unordered_set<std::string_view>* elhagy = nullptr);

#endif  // KBEVAL_TABLA_H_
