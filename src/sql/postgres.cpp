// PostgreSQL through psql: cells are bytea (compared by memcmp, a proper
// prefix first), rows go in by COPY ... FROM STDIN in the script's own
// stream and come out by COPY ... TO STDOUT, and the whole run is one
// transaction, rolled back at the end unless it is to be kept: a run that
// fails or is stopped leaves nothing, since the server rolls back the
// transaction of a client that goes away.
#include <string>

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
  std::string Nyitas(const std::string& sema, bool tranzakcio) const override {
    return "SET client_min_messages = warning;\n"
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
    return "\\copy " + tabla + " (" + oszlop_lista + ") FROM " + IdezettSzoveg(fajl) + "\n";
  }
  bool SzkriptbenAdat_e() const override { return true; }
  std::string AdatVege() const override { return "\\.\n"; }
  char Elvalaszto() const override { return '\t'; }
  // COPY's text format takes "\\" for one backslash: "\\x" reaches bytea's
  // input as its hex form "\x".
  std::string HexElotag() const override { return "\\\\x"; }
  std::string Kiterjesztes() const override { return ".tsv"; }

  std::string Kiad(const std::string& tabla, int index, int oszlopok, const std::string& fajl) const override {
    const std::string select = VegsoSelect(tabla, index, oszlopok);
    if (fajl.empty()) return "COPY (" + select + ") TO STDOUT;\n";
    return "\\copy (" + select + ") TO " + IdezettSzoveg(fajl) + "\n";
  }
};

}  // namespace

std::unique_ptr<Nyelvjaras> PostgresNyelvjaras() { return std::make_unique<Postgres>(); }
