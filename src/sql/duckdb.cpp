// DuckDB through its command-line program: cells are BLOBs (compared byte
// by byte, a proper prefix first), or VARCHARs under the binary collation
// where every cell is plain text (see CellaTipus). Rows go in from tab-separated files that
// DuckDB reads itself (read_csv), each cell as the text whose cast to BLOB
// gives its bytes (printable ASCII as it is, other bytes and the backslash
// as \xHH), and come out by COPY ... TO such files, DuckDB writing each BLOB
// as the same kind of text (it escapes the apostrophe and the double quote
// too, and every byte outside the space to '~', the tab and the line end
// among them), so the client's printing of results is never parsed and no
// byte of a cell is taken for a field's or a line's end. A run on a database
// of its own (in memory, spilling into the run's temporary folder) leaves
// nothing once its folder is removed; on a given database it is one
// transaction, rolled back at the end unless it is to be kept.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sql/nyelvjaras.h"

namespace {

class Duckdb : public Nyelvjaras {
 public:
  std::string Nev() const override { return "duckdb"; }
  // Cells are VARCHAR when every cell read and every literal is plain text
  // (NyomtathatoSzoveg), BLOB otherwise. DuckDB compares both byte by byte
  // (the VARCHAR under the binary collation, set for the run), but loads,
  // groups and sorts short VARCHARs much faster: it packs them into integers
  // where it hashes and compares BLOBs as strings. Plain text travels the
  // same way in both (VisszaperIr leaves it as it is), and DuckDB writes
  // a VARCHAR as it is.
  std::string CellaTipus() const override { return szoveg_ ? "VARCHAR" : "BLOB"; }
  void SzovegIgeny(bool szoveg) const override {
    szoveg_ = szoveg;
    elvetve_ = false;
  }
  bool SzovegElvetve() const override { return elvetve_; }
  // A table's rowid counts its rows from 0 in the order they were inserted
  // (a load from a file keeps the file's order), and an UPDATE keeps it. In
  // a transaction the rows it inserted have provisional rowids (from about
  // 3.6e16 on) until it commits: positions then travel in the data files.
  void SorAzonositoIgeny(bool lehet) const override { azonosito_ = lehet; }
  std::string SorAzonosito() const override { return azonosito_ ? "rowid" : ""; }
  // Positions are BIGINT where every rule's product of tables read from the
  // file is numbered by their positions within it, and HUGEINT (128 bits)
  // otherwise: the product of three tables of a million rows fits in a
  // BIGINT beside a few rules' offsets, of four it needs the HUGEINT. A
  // BIGINT is the cheaper to compute, group and sort by.
  std::string PozicioTipus() const override { return bitek_ > 0 ? "BIGINT" : "HUGEINT"; }
  int SzabalyBitek() const override { return bitek_ > 0 ? bitek_ : 64; }
  std::string SzabalyAlap(int szabaly) const override {
    if (bitek_ > 0) return Nyelvjaras::SzabalyAlap(szabaly);
    return "CAST(-" + std::to_string(static_cast<long long>(szabaly) + 1) + " AS HUGEINT) * CAST('18446744073709551616' AS HUGEINT)";
  }
  // The rules' offsets -(r + 1) * 2^bitek down to -(szabalyok + 1) * 2^bitek
  // must fit in 63 bits and a sign.
  void PozicioIgeny(int bitek, int szabalyok) const override {
    int szabaly_bitek = 0;
    while ((std::int64_t{1} << szabaly_bitek) < static_cast<std::int64_t>(szabalyok) + 1 && szabaly_bitek < 62) ++szabaly_bitek;
    bitek_ = bitek + szabaly_bitek <= 62 ? bitek : 0;
  }
  std::string Literal(std::string_view bajtok) const override {
    if (szoveg_) {
      if (NyomtathatoSzoveg(bajtok)) return IdezettSzoveg(bajtok);
      elvetve_ = true;
    }
    std::string ki = "'";
    const std::string hex = HexSzoveg(bajtok);
    for (std::size_t i = 0; i < hex.size(); i += 2) ki += "\\x" + hex.substr(i, 2);
    return ki + "'::BLOB";
  }
  std::string Szam(const std::string& sema, const std::string& kif) const override {
    return sema + ".szam(" + kif + ")";
  }
  std::string Hex(const std::string& kif) const override { return "hex(" + kif + ")"; }

  // szam(): a cell of one to nine digits and nothing else (most numbers) is
  // cast as it is (a cast to VARCHAR writes every byte outside printable
  // ASCII as an escape, so only such a cell's text is all digits; the
  // regular expression tests that several times faster than trimming the
  // digits off); any other in hex, so that any byte is an ASCII pair:
  // white space pairs, one sign pair, then the digit pairs 3x, whose x are
  // the digits. More than ten significant digits saturate.
  std::string Nyitas(const std::string& sema, bool tranzakcio, const std::string& mappa) const override {
    const std::string minta = "'^(?:20|09|0A|0B|0C|0D)*(2B|2D)?((?:3[0-9])*)'";
    // What outgrows memory spills into the run's folder, which goes with it.
    const std::string kiomles = mappa.empty() ? "" : "SET temp_directory = " + IdezettSzoveg(mappa + "/spill") + ";\n";
    const std::string rendezes = szoveg_ ? "SET default_collation = 'binary';\n" : "";
    return kiomles + rendezes + std::string(tranzakcio ? "BEGIN TRANSACTION;\n" : "") + "CREATE SCHEMA " + sema + ";\n" +
           "CREATE MACRO " + sema + ".szam_n(h) AS regexp_extract(h, " + minta + ", 1) = '2D';\n" +
           "CREATE MACRO " + sema + ".szam_d(h) AS ltrim(regexp_replace(regexp_extract(h, " + minta +
           ", 2), '3(.)', '\\1', 'g'), '0');\n" +
           "CREATE MACRO " + sema + ".szam_v(n, d) AS CASE WHEN length(d) > 10 THEN "
           "CASE WHEN n THEN -2147483648 ELSE 2147483647 END WHEN d = '' THEN 0 "
           "ELSE greatest(-2147483648, least(2147483647, CASE WHEN n THEN -CAST(d AS BIGINT) "
           "ELSE CAST(d AS BIGINT) END)) END;\n" +
           "CREATE MACRO " + sema + ".szam(b) AS CASE WHEN regexp_full_match(CAST(b AS VARCHAR), '[0-9]{1,9}') "
           "THEN CAST(CAST(b AS VARCHAR) AS BIGINT) ELSE " +
           sema + ".szam_v(" + sema + ".szam_n(hex(b)), " + sema + ".szam_d(hex(b))) END;\n";
  }
  std::string Zaras(const std::string& sema, bool tranzakcio, bool megtart) const override {
    if (tranzakcio) return megtart ? "COMMIT;\n" : "ROLLBACK;\n";
    return megtart ? "" : "DROP SCHEMA " + sema + " CASCADE;\n";
  }

  // An empty field is the empty cell: no field reads as NULL, the NULL
  // string being a lone backslash, which no data file holds (a coalesce()
  // of each cell took a third of a load's time). The reader turns each
  // field into a BLOB itself, as a cast of its text would (about half the
  // time of reading text and casting it). Rows numbered by the rowid come
  // without a position, unless they have no cells (a line must hold
  // something).
  std::string Betolt(const std::string& tabla, int oszlopok, const std::string& fajl) const override {
    std::vector<std::string> oszlop_lista, select, tipusok;
    if (!azonosito_ || oszlopok == 0) {
      oszlop_lista.push_back("sor");
      select.push_back("column0");
      tipusok.push_back("'column0': 'BIGINT'");
    }
    for (int k = 0; k < oszlopok; ++k) {
      const std::string forras = "column" + std::to_string(select.size());
      oszlop_lista.push_back(OszlopNev(k));
      select.push_back(forras);
      tipusok.push_back("'" + forras + "': '" + CellaTipus() + "'");
    }
    return "INSERT INTO " + tabla + " (" + Osszekot(oszlop_lista, ", ") + ") SELECT " + Osszekot(select, ", ") + " FROM read_csv(" +
           IdezettSzoveg(fajl) + ", header = false, delim = '\\t', quote = '', escape = '', nullstr = '\\', auto_detect = false, " +
           "columns = {" + Osszekot(tipusok, ", ") + "});\n";
  }
  bool SzkriptbenAdat_e() const override { return false; }
  bool KimenetenEredmeny_e() const override { return false; }
  char Elvalaszto() const override { return '\t'; }
  std::string HexElotag() const override { return ""; }
  std::string Kiterjesztes() const override { return ".tsv"; }
  CellaKodolas Kodolas() const override { return CellaKodolas::kVisszaper; }

  // The duckdb program, or the one KBSQL_DUCKDB names, on the given
  // database or on one in memory (which spills into the run's folder, see
  // Nyitas: a database file of its own costs twice the time, in writing
  // every table to it); the script on its standard input, stopping at the
  // first error (-bail).
  std::vector<std::string> KliensParancs(const std::string* arg, const std::string&) const override {
    const char* program = std::getenv("KBSQL_DUCKDB");
    // Plain values, no header: a mark (Jelzo) prints as its text alone.
    std::vector<std::string> argv = {program != nullptr && *program != '\0' ? program : "duckdb", "-bail", "-list",
                                     "-noheader"};
    if (arg != nullptr) argv.push_back(*arg);
    return argv;
  }
  bool MappaKell_e() const override { return true; }
  std::string Jelzo(const std::string& jel) const override { return "SELECT '" + jel + "';\n"; }

  std::string Kiad(const std::string& tabla, int index, int oszlopok, const std::string& pozicio,
                   const std::string& fajl) const override {
    return "COPY (" + VegsoSelect(tabla, index, oszlopok, pozicio, false) + ") TO " + IdezettSzoveg(fajl) +
           " (FORMAT csv, HEADER false, DELIMITER '\\t', QUOTE '', ESCAPE '');\n";
  }

 private:
  mutable int bitek_ = 0;  // PozicioIgeny: bits a rule's rows take in a BIGINT; 0: HUGEINT
  mutable bool szoveg_ = false;   // SzovegIgeny: cells are VARCHAR
  mutable bool elvetve_ = false;  // a literal that is not plain text was asked for
  mutable bool azonosito_ = false;  // SorAzonositoIgeny: rows read are numbered by rowid
};

}  // namespace

std::unique_ptr<Nyelvjaras> DuckdbNyelvjaras() { return std::make_unique<Duckdb>(); }
