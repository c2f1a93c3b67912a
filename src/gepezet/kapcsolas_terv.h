// Kapcsolas terv: the planning of the join of several tables (OszlopokKapcsol,
// kapcsolas.h). Sets up the tables of the join (the classes of names that
// must agree, each table's rows whose columns of one class agree), sizes up
// steps from exact counts before a row is built, and chooses the start and
// each next step; kapcsolas.cpp carries the steps out.
//
// Names that must agree (equal names, and the two names of an "=" pair,
// transitively) form classes. A partial result holds, for each table joined
// so far, the row each of its rows came from; a class's value in it is
// read from the first joined table that has the class. Joining a further
// table on the classes both have goes through a hash index of that table's
// key (KulcsIndex), whose groups know their size: probing the partial
// result with it counts the rows of the join exactly.
//
// The plan is greedy: first the pair of tables sharing a class whose join
// is smallest (among all pairs for up to four tables, among the pairs of
// the two smallest tables for more; when no such pair shares a class, the
// smallest table), then, step by step, the table whose join with the
// partial result is smallest. A table that shares nothing with the partial
// result costs the product of the two sizes, so it comes last unless it is
// tiny. Greedy on exact counts is what keeps the low-selectivity join of a
// rule from being built when a selective one can go first; with rules of a
// few atoms a search over all orders would cost more counting than it
// could save.
//
// Sizing up a pair runs one table past the other's index; a pair that is
// not chosen keeps each row's match and its count. A later step that joins
// the indexed table on the same classes (or on more, when the index holds
// every key once) takes the match of the row it came from (and compares
// the rest of the key), instead of running the partial result past the
// index: in a chain of joins, the rows of the middle table are looked up
// once, not once per row they join with.
//
// Invariants: a sized-up step (Lepes) gives, per row of the partial result
// it was sized up for, the first matching position of the joined table and
// the chain of the rest, in the table's row order, and the exact number of
// rows the step builds, per slice (Szeletek) of the partial result; the
// plan changes the cost of a join, never its rows. An index is built once
// per table and key, and dropped once its table has joined (Csatlakozott).
// The views and row lists the planner reads must outlive it; the lists of
// the tables (Resztvevok) live as long as the planner.
//
// Cost: per step sized up, O(rows of the partial result) probes, plus the
// building of the table's index on that key once (O(rows of the table)), or
// for a partial result far smaller than the table, one pass over the table
// past an index of the partial result. The start sizes up every pair of up
// to four tables, the pairs of the two smallest tables for more. A step
// sized up holds 4 bytes per row it was sized up for (8 for a pair of the
// start; the pairs not chosen are kept until the planner goes), beside its
// index.
#ifndef KBEVAL_KAPCSOLAS_TERV_H_
#define KBEVAL_KAPCSOLAS_TERV_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alap/nagy_foglalo.h"
#include "cella/oszlop.h"
#include "gepezet/kulcs_index.h"

// A list of rows that a table of the join owns, or shares with the others.
struct SorNezet {
  const Sorszam* adat = nullptr;
  std::size_t db = 0;
  std::size_t size() const { return db; }
  bool empty() const { return db == 0; }
  const Sorszam* data() const { return adat; }
  const Sorszam* begin() const { return adat; }
  const Sorszam* end() const { return adat + db; }
  Sorszam operator[](std::size_t i) const { return adat[i]; }
};

// One table of the join.
struct Resztvevo {
  OszlopNezet t;                    // its columns
  SorNezet sorok;                   // its rows whose columns of one class agree: `sajat`, or
                                    // all of them, as the start of the join's list 0, 1, 2, ...
  SorLista sajat;                   // its own list, when rows are left out
  bool mind = false;                // whether it keeps every row
  std::vector<int> osztaly_oszlop;  // per class: its first column of the class, or -1
  std::vector<int> osztalyok;       // the classes it has, ascending
};

// A partial result: for every table joined so far, the rows its rows came
// from (the lists of the other tables are empty).
struct Koztes {
  std::vector<SorLista> sorok;
  std::vector<int> tablak;  // joined, in the order joined
  std::size_t db = 0;
};

// A step that joins table `tabla` into a partial result, sized up before
// a row is built.
struct Lepes {
  int tabla = -1;
  std::vector<int> kozos;                   // the classes it shares with the partial result
  std::shared_ptr<const KulcsIndex> index;  // its key on them; none when it shares nothing
                                            // or when `lanc` holds the chains
  NagyVektor<KulcsIndex::Poz> lanc;         // per position of the table: the next of its key
  NagyVektor<KulcsIndex::Poz> fejek;        // per partial row: its first equal position, or kNincs
  std::size_t db = 0;                       // the rows the join builds
  std::vector<std::size_t> darabok;         // of them, per slice (Szeletek) of the partial result
  NagyVektor<KulcsIndex::Poz> darabjai;     // per partial row: the positions of its key (when asked for)
};

// The plan of one join: the tables, the indexes of their keys, the counts
// and matches kept from sizing up, and the choice of each step.
class KapcsolasTervezo {
 public:
  // The tables of the join, and the "=" pairs whose second name names a
  // column (see OszlopokKapcsol). Each table keeps the rows whose columns
  // of one class agree.
  KapcsolasTervezo(const std::vector<OszlopNezet>& tablak,
                   const std::vector<std::pair<std::string, std::string>>& egyenlo_nevek);
  KapcsolasTervezo(const KapcsolasTervezo&) = delete;
  KapcsolasTervezo& operator=(const KapcsolasTervezo&) = delete;

  // The tables of the join, by index: their views, rows and classes.
  const std::vector<Resztvevo>& Resztvevok() const { return resztvevok_; }

  // The start of the plan: a table, and the step that joins another into
  // it (none, lepes.tabla < 0, when no pair sized up shares a class: then
  // the smallest table alone).
  struct Kezdes {
    int tabla = -1;
    Lepes lepes;
  };
  // The start: the pair of tables sharing a class whose join is smallest,
  // or the smallest table. REQUIRES: every table keeps a row.
  Kezdes Kezd();

  // Sizes up joining table `a` into the partial result `k`.
  Lepes Felmer(const Koztes& k, int a);

  // The next step of the plan: of the tables marked in `hatra`, the one
  // whose join with `k` builds the fewest rows (a step on shared classes
  // before a product of as many rows; the first of equal ones).
  // REQUIRES: a table marked.
  Lepes Legjobb(const Koztes& k, const std::vector<char>& hatra);

  // Table `a` has joined: its indexes are never used again, and go.
  void Csatlakozott(int a);

 private:
  // A pair sized up at the start and not chosen: table p was run past the
  // index of table lepes.tabla.
  struct Elozetes {
    int p;
    Lepes lepes;
  };

  // The classes, keys and indexes of steps, and the ways of sizing one up
  // (see kapcsolas_terv.cpp).
  std::vector<int> Kozos(const std::vector<int>& tablak, int a) const;
  Kulcs KoztesKulcs(const Koztes& k, const std::vector<int>& kozos) const;
  Kulcs TablaKulcs(int a, const std::vector<int>& kozos) const;
  std::shared_ptr<const KulcsIndex> Indexel(int a, const std::vector<int>& kozos);
  Lepes Felmer(int a, std::vector<int> kozos, const Kulcs& kulcs, std::size_t n, bool darabjait = false);
  Lepes ForditvaFelmer(const Koztes& k, int a, const std::vector<int>& kozos);
  Lepes Ujrafelmer(const Koztes& k, int a, const std::vector<int>& kozos, const Elozetes& e);

  std::vector<Resztvevo> resztvevok_;
  SorLista sorszamok_;  // 0, 1, 2, ...: the rows of the tables that keep all
  int osztaly_db_ = 0;
  std::map<std::pair<int, std::vector<int>>, std::shared_ptr<const KulcsIndex>> indexek_;
  std::vector<Elozetes> elozetes_;
};

#endif  // KBEVAL_KAPCSOLAS_TERV_H_
