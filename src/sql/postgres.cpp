// PostgreSQL through psql: cells are bytea (compared by memcmp, a proper
// prefix first), rows go in by COPY ... FROM STDIN in the script's own
// stream and come out by COPY ... TO STDOUT, and the whole run is one
// transaction, rolled back at the end unless it is to be kept: a run that
// fails or is stopped leaves nothing, since the server rolls back the
// transaction of a client that goes away.
#include <string>
#include <vector>

#include "sql/nyelvjaras.h"

namespace {

class Postgres : public Nyelvjaras {
 public:
  std::string Nev() const override { return "postgres"; }
  std::string CellaTipus() const override { return "bytea"; }
  std::string Literal(std::string_view bajtok) const override { return "'\\x" + HexSzoveg(bajtok) + "'::bytea"; }
  std::string Szam(const std::string& sema, const std::string& kif) const override {
    return sema + ".szam(" + kif + ")";
  }
  std::string Hex(const std::string& kif) const override { return "encode(" + kif + ", 'hex')"; }

  // szam(): the cell in hex, so that any byte is an ASCII pair; white space
  // pairs, one sign pair, then the digit pairs 3x, whose x are the digits.
  // More than ten significant digits saturate.
  std::string Nyitas(const std::string& sema, bool tranzakcio, const std::string&) const override {
    // No JIT: the estimates of a join of many atoms are astronomical, and
    // compiling such a query takes far longer than running it.
    return "SET client_min_messages = warning;\n"
           "SET jit = off;\n"
           "SET standard_conforming_strings = on;\n" +
           std::string(tranzakcio ? "BEGIN;\n" : "") + "CREATE SCHEMA " + sema + ";\n" +
           "CREATE FUNCTION " + sema +
           ".szam(b bytea) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$\n"
           "  SELECT CASE WHEN length(d) > 10 THEN CASE WHEN n THEN -2147483648 ELSE 2147483647 END\n"
           "              WHEN d = '' THEN 0\n"
           "              ELSE greatest(-2147483648, least(2147483647, CASE WHEN n THEN -d::bigint ELSE d::bigint END)) END\n"
           "  FROM (SELECT coalesce(m[1] = '2d', false) AS n, ltrim(regexp_replace(m[2], '3(.)', '\\1', 'g'), '0') AS d\n"
           "        FROM (SELECT regexp_match(encode(b, 'hex'), '^(?:20|09|0a|0b|0c|0d)*(2b|2d)?((?:3[0-9])*)') AS m) AS x) AS y\n"
           "$$;\n";
  }
  std::string Zaras(const std::string& sema, bool tranzakcio, bool megtart) const override {
    if (tranzakcio) return megtart ? "COMMIT;\n" : "ROLLBACK;\n";
    return megtart ? "" : "DROP SCHEMA " + sema + " CASCADE;\n";
  }

  std::string Betolt(const std::string& tabla, int oszlopok, const std::string& fajl) const override {
    std::string oszlop_lista = "sor";
    for (int k = 0; k < oszlopok; ++k) oszlop_lista += ", " + OszlopNev(k);
    if (fajl.empty()) return "COPY " + tabla + " (" + oszlop_lista + ") FROM STDIN;\n";
    return "\\copy " + tabla + " (" + oszlop_lista + ") FROM " + IdezettSzoveg(fajl) + "\nANALYZE " + tabla + ";\n";
  }
  bool SzkriptbenAdat_e() const override { return true; }
  bool KimenetenEredmeny_e() const override { return true; }
  // Statistics of what was loaded: without them the planner takes every
  // table for a thousand rows or so.
  std::string AdatVege(const std::string& tabla) const override { return "\\.\nANALYZE " + tabla + ";\n"; }
  char Elvalaszto() const override { return '\t'; }
  // COPY's text format takes "\\" for one backslash: "\\x" reaches bytea's
  // input as its hex form "\x".
  std::string HexElotag() const override { return "\\\\x"; }
  std::string Kiterjesztes() const override { return ".tsv"; }

  // psql reads the script on its standard input and stops at the first
  // error; without CONNINFO it connects as the PG* variables say.
  std::vector<std::string> KliensParancs(const std::string* arg, const std::string&) const override {
    std::vector<std::string> argv = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", "-"};
    if (arg != nullptr) argv.insert(argv.end(), {"-d", *arg});
    return argv;
  }
  bool MappaKell_e() const override { return false; }
  // Past this many relations the planner no longer searches every join
  // order (join_collapse_limit, geqo_threshold), and its genetic search can
  // take minutes or pick products: the join then goes in body order, each
  // step a join on the conditions that reach back to the atoms before it.
  static constexpr std::size_t kSokTabla = 8;
  std::string Forras(const std::vector<std::string>& forras) const override {
    if (forras.size() <= kSokTabla) return Nyelvjaras::Forras(forras);
    std::string sql;
    for (std::size_t i = 0; i < forras.size(); ++i) sql += (i ? " CROSS JOIN " : "") + forras[i];
    return sql;
  }
  std::string Beszur(const std::string& cel, const Lekerdezes& l) const override {
    return Sorrendben(l, Nyelvjaras::Beszur(cel, l));
  }
  std::string UjTablaba(const std::string& uj, const Lekerdezes& l) const override {
    return Sorrendben(l, Nyelvjaras::UjTablaba(uj, l));
  }
  static std::string Sorrendben(const Lekerdezes& l, const std::string& sql) {
    if (l.forras.size() <= kSokTabla) return sql;
    return "SET join_collapse_limit = 1;\n" + sql + "RESET join_collapse_limit;\n";
  }

  std::string Jelzo(const std::string& jel) const override { return "\\echo " + jel + "\n"; }

  std::string Kiad(const std::string& tabla, int index, int oszlopok, const std::string& pozicio,
                   const std::string& fajl) const override {
    const std::string select = VegsoSelect(tabla, index, oszlopok, pozicio, fajl.empty());
    if (fajl.empty()) return "COPY (" + select + ") TO STDOUT;\n";
    return "\\copy (" + select + ") TO " + IdezettSzoveg(fajl) + "\n";
  }
};

}  // namespace

std::unique_ptr<Nyelvjaras> PostgresNyelvjaras() { return std::make_unique<Postgres>(); }
