// The SQL script of a knowledge base: the stored tables created and loaded,
// each rule as one INSERT ... SELECT (or a few statements) in store order,
// and every table's final rows, sorted and de-duplicated as the native run
// leaves them. Worked out from the rule plans (szabaly/szabaly_terv.h) and
// the stores as the reader left them, in the words of a dialect
// (nyelvjaras.h).
//
// How the native order of rows is kept. The final order ties rows whose
// joined cells are equal by their order in the table, and of equal rows the
// last survives; so every row carries a position `sor` (BIGINT) whose order
// is the row's order in its table:
//   - a stored row read from the file: its data row, 0, 1, 2, ... (where
//     the engine numbers a table's rows so itself, Nyelvjaras::SorAzonosito,
//     that number, and `sor` stays NULL);
//   - a row that rule r derives: -(r + 1) * 2^B plus its rank among the
//     rule's rows, counted from 0 (B = 40 in a BIGINT, 64 in DuckDB's
//     HUGEINT, and on DuckDB in a BIGINT as many as the largest product of
//     tables read from the file needs when the rules' offsets still fit:
//     Nyelvjaras::SzabalyBitek, PozicioIgeny). A merge puts the rule's rows in
//     front of the table's, and a later rule's in front of an earlier
//     one's: the offsets order them so (for up to 2^B rows a rule and 2^23
//     rules with B = 40).
// The rank of a derived row is its place in the product of the relation
// atoms, in body order, the rows of earlier atoms varying slowest, each
// atom's rows in their table's order: the order of the atoms' positions.
// Filters, "=" atoms and the projection only drop rows and keep that order.
// When every atom reads a table that holds only the rows read from the file
// (positions 0..n-1) and the product of their sizes fits in 2^B, the rank is
// the positions as digits of a mixed-radix number; otherwise row_number().
//
// How the meaning of a rule becomes a WHERE. Every equally named column of
// the working table must agree in the rows a rule keeps, so each name
// stands for its first column's expression, and the others become
// equalities with it; the constants of binding, the "=" atoms and the
// comparisons are conditions on those expressions; the head's names pick
// them in head order. A merge that narrows a table empties the cells its
// old rows lose (a later merge may widen it again, and then they are
// empty), and rows are inserted at the table's new width.
//
// Cost: linear in the texts of the rules and the number of tables; no cell
// is read here (the rows go out through AdatIro).
#ifndef KBEVAL_SQL_SZKRIPT_H_
#define KBEVAL_SQL_SZKRIPT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kb_file/kb_iro.h"
#include "sql/nyelvjaras.h"

// One step of the script.
struct SzkriptLepes {
  enum Fajta {
    kSql,       // statements
    kBetoltes,  // the statement that loads table `tabla` (its rows follow it in the
                // script, or lie in its file: AdatIro writes both)
    kKiadas     // the statement that gives table `tabla`'s result (Kimenet reads it)
  };
  Fajta fajta = kSql;
  std::string sql;   // with comment lines above it
  int tabla = -1;
  int szabaly = -1;  // the rule these statements are, or -1
  bool mindenhol = false;  // the schema and its tables: every server of a cluster runs these
};

struct SzkriptBeallitas {
  std::string sema = "kbsql";  // the schema (a generated name, never user text)
  std::string mappa;           // the folder of the data files; empty: rows follow their
                               // statement in the script (when the dialect can)
  bool tranzakcio = true;      // one transaction around the run
  bool megtart = true;         // what the run made stays
};

// A table of the final store: its name and header (the names of its columns).
struct VegsoTabla {
  std::string nev;
  std::vector<std::string> fejlec;
};

struct SqlSzkript {
  std::vector<SzkriptLepes> lepesek;
  std::vector<VegsoTabla> tablak;  // the store after every rule, in store order
  int szabalyok = 0;
};

// The script for the stores as the reader left them. REQUIRES: no rule
// evaluated yet.
SqlSzkript SzkriptKeszit(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas);

// The name of stored table `index` in the script: schema.t<index>.
std::string TablaAzonosito(const SzkriptBeallitas& beallitas, int index);

// The file that holds the rows of stored table `index`, or its result.
std::string AdatFajl(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas, int index);
std::string KimenetFajl(const Nyelvjaras& ny, const SzkriptBeallitas& beallitas, int index);

// The rows of stored table `index` (as the reader left it) as lines of the
// dialect's data format, a piece at a time; with `folytat` (rows in the
// script: Nyelvjaras::AdatFolytat) in pieces of Nyelvjaras::AdatDarab() rows.
// A line opens with the row's position unless the engine numbers the rows
// (Nyelvjaras::SorAzonosito, as the last script worked out left it) and
// the table has cells.
class AdatIro {
 public:
  AdatIro(const Nyelvjaras& ny, int index, std::string folytat = "");
  // Appends the next lines, about `meret` bytes, to `ki`; false once every
  // row was given.
  bool Kovetkezo(std::string& ki, std::size_t meret);
  // The rows given so far.
  std::size_t Sorok() const { return sor_; }

 private:
  char elvalaszto_;
  CellaKodolas kodolas_;
  std::string elotag_, utotag_, eleje_, vege_, folytat_;
  std::size_t darab_;
  int index_;
  bool pozicio_;  // each line opens with the row's position (else the engine numbers the rows)
  std::size_t sor_ = 0;
};

// The lines of the results, as Kiad() statements give them (each table's
// rows sorted and free of duplicates already), turned into the tables' part
// of the result file: Sor() takes each line (without its line end) and
// checks it; Szoveg() gives every table of the final store, in store order,
// as its header line, its rows (cells joined by ',') and an empty line, for
// Kiir. Holds the text of the rows, in blocks of up to 16 MiB.
class Kimenet {
 public:
  Kimenet(const Nyelvjaras& ny, const SqlSzkript& szkript);
  // False, with `hiba` set, for a line that is not a result line. A line
  // opens with its table's number, unless that is known (`ismert`) and has
  // cells: a result file holds one table's lines (see Nyelvjaras::Kiad).
  bool Sor(std::string_view sor, std::string& hiba, int ismert = -1);
  // Every line of `blokk` (each ended by a line end); the part of its last
  // line that has no end yet stays in `maradek` for the next block, unless
  // `vege` says there is none: then it is a line too.
  bool Sorok(std::string_view blokk, std::string& maradek, bool vege, std::string& hiba, int ismert = -1);
  // REQUIRES: the Kimenet outlives the use of what this returns.
  TablaSzoveg Szoveg() const;

 private:
  struct KimenoTabla {
    std::string fejlec;                // "nev(a,b)\n"
    std::size_t szelesseg = 0;
    std::vector<std::string> darabok;  // the rows' text
  };
  std::string& Darab(KimenoTabla& t);
  char elvalaszto_;
  CellaKodolas kodolas_;
  std::vector<KimenoTabla> tablak_;
  std::uint64_t meret_ = 0;
};

#endif  // KBEVAL_SQL_SZKRIPT_H_
