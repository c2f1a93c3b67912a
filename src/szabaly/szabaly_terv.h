// SzabalyTerv: what one rule means, worked out once from the texts before
// any row is evaluated. Every back end (the native executor, the checker)
// reads plans; none decides again which atom is what.
//
// A plan is compiled against the table store as it will stand when its rule
// runs. Which stored tables exist, and how wide each is, follows from the
// rule texts and the tables read alone: a rule's merge gives every table of
// its head's name the width of its projection, or appends one new table. So
// the whole run's plans are known before evaluation starts, and a plan
// holds no rows and nothing that depends on them; the join order, chosen
// from exact counts, is the executor's.
//
// The five phases of a rule, as the plan resolves them:
//   1. Binding: each relation atom, in body order, reads the first stored
//      table of its name (or, when none exists then, a table without data
//      rows), named by its terms up to the first empty one; a term that is
//      a constant keeps only the rows holding it. The bound tables are
//      joined on the names their columns share (the product of the atoms in
//      body order, then the rows whose equally named columns agree). A body
//      without relation atoms starts from one row without columns.
//   2. "=" atoms, in the order the passes over the body apply them: each
//      adds a column holding a constant or the values of a column; one
//      whose right-hand variable never names a column is never applied.
//   3. Filters: every atom with an operator that phase 2 did not apply,
//      comparing the cells of the columns named by its left side with the
//      literal right side, as numbers when the literal is a number and as
//      text otherwise. Atoms without operator have no effect.
//   4. Projection: the head's tokens that name a column, in head order.
//   5. Merge: into every stored table of the head's name, which takes the
//      projection's header and width; or a new table at the end of the store.
//
// Cost: compiling is linear in the texts of the rules and the number of
// stored tables (expected, through a hash of the table names); it reads no
// cell.
#ifndef KBEVAL_SZABALY_TERV_H_
#define KBEVAL_SZABALY_TERV_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A relation atom as phase 1 binds it.
struct KotottAtom {
  int atom = 0;                     // its index in the body
  std::string tabla_nev;            // the relation name: the text before the first delimiter
  int tabla_index = -1;             // the stored table it reads, or -1: none bears the name then
  int tabla_szelesseg = 0;          // that table's width when the rule runs (0 when none)
  std::vector<std::string> nevek;   // the column names: the terms, up to the first empty one
  std::vector<int> konstansok;      // columns whose term is a constant (first byte an apostrophe,
                                    // a number above zero, or exactly "0"): only rows holding it stay
  std::vector<bool> elhagyhato;     // per column: nothing after binding reads it (no filter, "="
                                    // atom or head names it, and no other bound column shares it)
  std::vector<int> szurok;          // filters (indexes into SzabalyTerv::szurok) that already thin
                                    // this table before the join: it has a column of their left side
  bool biztos_ures = false;         // binds no row whatever the data: no table, or a constant in a
                                    // column beyond the table's width (whose cells are empty)
};

// An "=" atom that phase 2 applies.
struct EgyenlosegLepes {
  int atom = 0;            // its index in the body
  std::string bal;         // the name of the column it adds
  std::string jobb;        // the constant written into it, or the variable whose column it copies
  bool konstans = false;   // jobb is a constant
  bool valaszt = false;    // bal already names a column: the atom keeps the rows where they agree
};

// A comparison of phase 3: an atom with an operator that phase 2 did not
// apply (a "<" or ">" atom, an "=" atom that is never applied, a relation
// atom whose text holds an operator).
struct Szuro {
  int atom = 0;            // its index in the body
  std::string bal;         // the name of the columns it tests
  char muvelet = '<';      // '<', '=' or '>'
  std::string jobb;        // the literal it compares with
  bool numerikus = false;  // compared as numbers: jobb does not begin with an apostrophe and is a
                           // number (converts to non-zero, or is exactly "0")
  std::int32_t szam = 0;   // jobb's value, in numeric mode
  bool hatastalan = false; // no column bears the name bal: keeps every row
  bool kotesnel = false;   // applied to every bound table with a column named bal, before the join
  bool utana = false;      // applied after phase 2 too: to the columns "=" atoms added under bal
                           // (or, when not applied before the join, to every column named bal)
};

struct SzabalyTerv {
  int szabaly = 0;                         // the rule's index in the store; its line is szabaly + 1
  std::vector<KotottAtom> kotott;          // relation atoms, in body order
  std::vector<std::string> kapcsolo_nevek; // names two or more bound columns share: the join's keys
  std::vector<std::string> csak_kapcsol;   // of those, the names nothing after the join reads
  std::vector<std::pair<std::string, std::string>> egyenlo_nevek;  // "=" atoms of two variables,
                                           // whose columns the join may already make agree
  std::vector<EgyenlosegLepes> egyenlosegek;  // "=" atoms, in the order phase 2 applies them
  std::vector<int> nem_alkalmazott;        // "=" atoms that are never applied (they filter in phase 3)
  std::vector<Szuro> szurok;               // comparisons, in body order
  std::vector<int> hatastalan;             // atoms without operator that are not relation atoms,
                                           // the empty atom included: they change nothing
  bool egyeztet = false;                   // phase 3 runs: some atom is not an applied "=" atom
  std::vector<std::string> oszlopok;       // the working table's column names after phase 2:
                                           // bound columns in body order, then the "=" columns
  std::vector<std::string> fej_tokenek;    // the head's tokens as projection pops them: the name,
                                           // the terms, the final empty one
  std::vector<std::string> vetites;        // the projected columns' names, in head order
  std::string cel_nev;                     // the head's relation name
  std::vector<int> cel_indexek;            // the stored tables that take the rows (every one of the name)
  std::vector<int> elozo_szelessegek;      // their widths before the merge, in the same order
  int uj_index = -1;                       // the new table's index, when no table bears the name

  // The atoms phase 2 applies, as a flag per body atom.
  std::vector<bool> Alkalmazott(int atomok) const;
  // True when some column of the working table is named `nev`.
  bool Oszlop_e(const std::string& nev) const;
};

struct TablaFejek;

// Compiles the stored rules' plans one after another, in store order, each
// against the headers the rules before it leave: only the headers (a width
// and a name per stored table) are kept between rules, so an executor need
// not hold every plan at once. REQUIRES: the store as the reader left it, no
// rule evaluated yet; at most szabaly_szam calls of Kovetkezo.
class SzabalyTervezo {
 public:
  SzabalyTervezo();
  ~SzabalyTervezo();
  SzabalyTervezo(const SzabalyTervezo&) = delete;
  SzabalyTervezo& operator=(const SzabalyTervezo&) = delete;

  // The plan of the next rule.
  SzabalyTerv Kovetkezo();

 private:
  std::unique_ptr<TablaFejek> fejek_;
  int kovetkezo_ = 0;
};

// The plans of every stored rule, in store order, compiled against the table
// store as the reader left it. REQUIRES: no rule has been evaluated yet.
// Expected O(texts of the rules + stored tables + merges).
std::vector<SzabalyTerv> SzabalyokTervez();

// The names of the tables a rule names, in its head and in its relation
// atoms: the head's first. From the texts alone.
std::vector<std::string> NevezettTablaNevek(int szabaly);

// True when the atom's text is not empty and ends in ")".
bool RelacioAtom_e(const std::string& atom);

// The table name of a relation atom or of a rule's head: the text before its
// first delimiter.
std::string TablaNev(const std::string& atom);

#endif  // KBEVAL_SZABALY_TERV_H_
