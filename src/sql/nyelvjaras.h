// Nyelvjaras: what differs between the SQL engines that kbsql drives, behind
// one small interface, so that another engine is one more file beside
// postgres.cpp and duckdb.cpp.
//
// The script itself (szkript.h) is the same for every engine: it says which
// tables exist, which rows each rule derives and in which order, as parts of
// queries (Lekerdezes). A dialect decides how those parts read in its SQL:
// the cell type and its literals, the number conversion, the numbering of
// rows, how rows travel in and out, and how a run opens and closes.
//
// Invariants every dialect keeps:
// - a cell is a byte string of any bytes, NUL and bytes that are not UTF-8
//   included, compared byte by byte as unsigned values, a proper prefix
//   first (PostgreSQL's bytea, DuckDB's BLOB);
// - rows travel as text of ASCII only: a position, then each cell in hex
//   (Adatsor), or, where the engine reads and writes such text itself
//   (CellaKodolas::kVisszaper), printable ASCII as it is and every other
//   byte as \xHH, so no byte of a cell can be taken for a delimiter or an
//   escape; results come back the same way (Kimenet);
// - no user text ever reaches the SQL but through Literal() (hex) or a
//   comment made safe by MegjegyzesSzoveg(); names are generated.
#ifndef KBEVAL_SQL_NYELVJARAS_H_
#define KBEVAL_SQL_NYELVJARAS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One SELECT of the script, in parts: the rows of `forras` (items of a FROM
// list, "a AS b"; none: a single row) that meet every condition of
// `feltetelek`, giving the expressions of `oszlopok` and a position:
// `alap` (an expression) plus either `sorszam_kif` (when not empty: a ready number) or the
// row's rank, counted from 0, in the order of `rendezes`.
// How a cell's bytes travel in data files and result lines: as hex digits,
// or as text whose printable ASCII bytes (the space to '~') stand for
// themselves and whose other bytes, and any backslash, are written \xHH (hex
// digits of either case; the engine may escape more bytes so).
enum class CellaKodolas { kHex, kVisszaper };

struct Lekerdezes {
  std::vector<std::string> forras;
  std::vector<std::string> feltetelek;
  std::vector<std::string> oszlopok;       // the cells, named c0, c1, ... in the result
  std::vector<std::string> rendezes;       // what the rank orders by, most significant first
  std::string sorszam_kif;                 // or a position ready made
  std::string alap = "0";
};

class Nyelvjaras {
 public:
  virtual ~Nyelvjaras() = default;

  // The engine's name as the command line gives it.
  virtual std::string Nev() const = 0;

  // The column type of a cell.
  virtual std::string CellaTipus() const = 0;
  // The type of a row's position, and how many bits of it the rows of one
  // rule take (szkript.h): the more, the larger the products numbered by
  // their positions alone, without a sort.
  virtual std::string PozicioTipus() const { return "BIGINT"; }
  virtual int SzabalyBitek() const { return 40; }
  // -(szabaly + 1) * 2^SzabalyBitek(), as an expression of PozicioTipus().
  virtual std::string SzabalyAlap(int szabaly) const;
  // Said before a script is worked out: ranking the largest product of
  // tables read from the file by positions alone needs `bitek` bits (at
  // least 40), and the knowledge base has `szabalyok` rules. A dialect with
  // positions of two widths takes the narrower one when they fit in it
  // (PozicioTipus and SzabalyBitek say which until the next call).
  virtual void PozicioIgeny(int bitek, int szabalyok) const;
  // Said before a script is worked out: every cell read is plain text
  // (NyomtathatoSzoveg) when `szoveg`. A dialect whose engine handles its
  // text type faster than bytes may keep such cells as text, until a literal
  // that is not plain text is asked for: SzovegElvetve() then says the
  // script must be worked out again with `szoveg` false.
  virtual void SzovegIgeny(bool szoveg) const;
  virtual bool SzovegElvetve() const;
  // Said before a script is worked out: whether the run may number the rows
  // read from the file by the engine's own number of a row (a run without a
  // transaction around it). A dialect whose engine numbers a table's rows
  // 0, 1, ... in the order they were inserted (DuckDB's rowid) then loads
  // them without positions, leaving their `sor` NULL, and SorAzonosito()
  // names that number until the next call; otherwise it is empty.
  virtual void SorAzonositoIgeny(bool lehet) const;
  virtual std::string SorAzonosito() const;
  // A cell literal holding exactly `bajtok`.
  virtual std::string Literal(std::string_view bajtok) const = 0;
  // The cell expression `kif` as a 32-bit number by the project's decimal
  // conversion (leading white space, one sign, the longest run of digits,
  // saturating at the limits; 0 without digits).
  virtual std::string Szam(const std::string& sema, const std::string& kif) const = 0;
  // The cells' bytes joined end to end.
  virtual std::string Osszefuz(const std::vector<std::string>& kifek) const;
  // The cell expression `kif` as hex digits (upper or lower case).
  virtual std::string Hex(const std::string& kif) const = 0;

  // What opens a run in schema `sema`: the schema and the helpers the
  // other statements call (Szam). With `tranzakcio` everything after it is
  // one transaction, which Zaras() commits or rolls back. `mappa` is the
  // folder of the data files (empty when rows travel in the script).
  virtual std::string Nyitas(const std::string& sema, bool tranzakcio, const std::string& mappa) const = 0;
  // What closes it: with `megtart` what the run made stays; otherwise it is
  // rolled back or dropped.
  virtual std::string Zaras(const std::string& sema, bool tranzakcio, bool megtart) const = 0;
  // What removes schema `sema` when a run failed half-way (run by a client
  // of its own); empty when a failed run leaves nothing anyway.
  virtual std::string Takaritas(const std::string& sema) const;

  // CREATE TABLE of table `tabla` with `oszlopok` cells c0.. (empty by
  // default) and, `pozicioval`, the position `sor` (NULL for rows read from
  // the file when SorAzonosito() numbers them). Without SorAzonosito()
  // every table has its positions.
  virtual std::string TablaLetrehoz(const std::string& tabla, int oszlopok, bool pozicioval) const;
  // The statement that loads the rows of `tabla` (columns sor, unless
  // SorAzonosito() numbers them and there are cells, then c0..c(n-1))
  // from the file `fajl`, or, with an empty `fajl`, from the lines that
  // follow the statement in the script (Adatsor each, then AdatVege()).
  virtual std::string Betolt(const std::string& tabla, int oszlopok, const std::string& fajl) const = 0;
  // Whether rows can follow their statement in the script (else: files),
  // and whether results come on the client's standard output (else: files;
  // the client's output is then not read).
  virtual bool SzkriptbenAdat_e() const = 0;
  virtual bool KimenetenEredmeny_e() const = 0;
  // What ends the rows of `tabla` that follow their statement.
  virtual std::string AdatVege(const std::string& tabla) const;
  // Rows that follow their statement go in pieces of at most AdatDarab()
  // rows (0: all in one), each piece after the first opened by
  // AdatFolytat(tabla), which ends the piece before it.
  virtual std::size_t AdatDarab() const;
  virtual std::string AdatFolytat(const std::string& tabla) const;
  // The separator of the fields of Adatsor and of Kimenet lines, and what
  // stands before the hex digits of a cell in Adatsor.
  virtual char Elvalaszto() const = 0;
  virtual std::string HexElotag() const = 0;
  // What follows a cell's hex digits in Adatsor, what opens and what ends
  // an Adatsor line ("", "" and a line end by default).
  virtual std::string HexUtotag() const;
  virtual std::string AdatsorEleje() const;
  virtual std::string AdatsorVege() const;
  // The ending of data files (".tsv").
  virtual std::string Kiterjesztes() const = 0;
  // How cells travel in Adatsor and Kimenet lines (with kVisszaper no
  // HexElotag or HexUtotag stands around them).
  virtual CellaKodolas Kodolas() const;

  // The client program's argument vector (run without a shell): `arg` is
  // what followed the engine's name and ':' on the command line, if
  // anything; `mappa` the run's temporary folder (MappaKell_e).
  virtual std::vector<std::string> KliensParancs(const std::string* arg, const std::string& mappa) const = 0;
  // Whether a run needs a temporary folder (its data files, its database).
  virtual bool MappaKell_e() const = 0;
  // A statement that makes the client print `jel` (ASCII letters, digits,
  // '-' and blanks) on a line of its own when it reaches it, or "" where the
  // client cannot; needed where results come on its standard output
  // (KimenetenEredmeny_e), and used to follow a run's progress.
  virtual std::string Jelzo(const std::string& jel) const;

  // The statement(s) of a query: with `cel`, its rows go into that table
  // (c0.., sor); otherwise into a new table `uj`.
  virtual std::string Beszur(const std::string& cel, const Lekerdezes& l) const;
  virtual std::string UjTablaba(const std::string& uj, const Lekerdezes& l) const;
  // Empties the cells of columns [tol, ig) of every row of `tabla`.
  virtual std::string Uresit(const std::string& tabla, int tol, int ig) const;
  // The result of a table (`oszlopok` cells wide): one line per distinct
  // row, the last of equal rows kept, in the order of the joined cells and
  // then of that last row's position, the expression `pozicio` (of the
  // columns, `sor` or SorAzonosito()); each line the number `index`, then
  // each cell as Hex() (as it is, when Kodolas() is kVisszaper and the
  // engine writes a cell so), separated by Elvalaszto(). Written to `fajl`
  // (each line without the number, unless the table has no cells), or, when
  // empty, to the client's standard output.
  virtual std::string Kiad(const std::string& tabla, int index, int oszlopok, const std::string& pozicio,
                           const std::string& fajl) const = 0;

  // The SELECT of a query, positions named `sor`.
  virtual std::string Select(const Lekerdezes& l) const;

 protected:
  // The FROM list of a query.
  virtual std::string Forras(const std::vector<std::string>& forras) const;
  // The SELECT of Kiad(), on one line; the number `index` opens each line
  // when `szammal` or there are no cells.
  std::string VegsoSelect(const std::string& tabla, int index, int oszlopok, const std::string& pozicio,
                          bool szammal) const;
};

// The dialect named `nev` ("postgres", "duckdb", "clickhouse"), or nullptr.
std::unique_ptr<Nyelvjaras> NyelvjarasKeres(std::string_view nev);

std::unique_ptr<Nyelvjaras> PostgresNyelvjaras();
std::unique_ptr<Nyelvjaras> DuckdbNyelvjaras();
// ClickHouse on one server, or, with `klaszter`, on every shard of the
// cluster of that name (the run creates its tables on each shard itself).
std::unique_ptr<Nyelvjaras> ClickhouseNyelvjaras(const std::string& klaszter);

// `szoveg` fit for a "--" comment in any dialect: printable ASCII stays
// (a backslash doubled), every other byte becomes \xHH.
std::string MegjegyzesSzoveg(std::string_view szoveg);

// A byte that the escaped transfer (CellaKodolas::kVisszaper) carries as it
// is: printable ASCII (0x20 to 0x7e) other than the backslash.
constexpr bool NyomtathatoBajt(unsigned char b) { return b >= 0x20 && b < 0x7f && b != '\\'; }

// True when every byte of `szoveg` is NyomtathatoBajt: text that the escaped
// transfer carries as it is, and that any SQL text type holds and compares
// byte by byte.
bool NyomtathatoSzoveg(std::string_view szoveg);

// `szoveg` in lower-case hex digits.
std::string HexSzoveg(std::string_view szoveg);

// A file name as a single-quoted SQL string. REQUIRES: no control byte.
std::string IdezettSzoveg(std::string_view szoveg);

// The name of cell column `k`: c<k>.
std::string OszlopNev(int k);

// The parts joined, `kozott` between each two.
std::string Osszekot(const std::vector<std::string>& reszek, const std::string& kozott);

#endif  // KBEVAL_SQL_NYELVJARAS_H_
