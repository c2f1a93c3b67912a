// The parts of the SQL that standard engines share, and the choice of a
// dialect by name.
#include "sql/nyelvjaras.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds the SQL text that dialects have in common: the defaults of Nyelvjaras, the quoting and
// hex helpers, and the lookup of a dialect by name. Beszur and UjTablaba wrap the SELECT that
// Select puts together from a Lekerdezes, and VegsoSelect writes the query that reads a finished
// table. These call the virtual parts (Literal, CellaTipus, PozicioTipus, Kodolas), so a dialect
// can change a statement by overriding one piece. The defaults hold no state, but a dialect may,
// so its ...Igeny calls must come before any statement is built.
std::string Osszekot(const std::vector<std::string>& reszek, const std::string& kozott) {
  std::string ki;
  for (std::size_t i = 0; i < reszek.size(); ++i) ki += (i ? kozott : "") + reszek[i];
  return ki;
}

std::string OszlopNev(int k) { return "c" + std::to_string(k); }

// Two digits for each byte, which Duckdb::Literal relies on when it cuts the result into pairs.
// The loop variable is unsigned, as a negative char would index before the table.
std::string HexSzoveg(std::string_view szoveg) {
  static const char kJegyek[] = "0123456789abcdef";
  std::string ki;
  ki.reserve(2 * szoveg.size());
  for (unsigned char b : szoveg) {
    ki += kJegyek[b >> 4];
    ki += kJegyek[b & 15];
  }
  return ki;
}

// A line end comes out as \x0A, so the text cannot end its "--" comment; doubling the backslash
// keeps a written \x0A distinct from an escaped byte.
std::string MegjegyzesSzoveg(std::string_view szoveg) {
  static const char kJegyek[] = "0123456789ABCDEF";
  std::string ki;
  for (unsigned char b : szoveg) {
    if (b == '\\') {
      ki += "\\\\";
    } else if (b >= 0x20 && b < 0x7f) {
      ki += static_cast<char>(b);
    } else {
      ki += "\\x";
      ki += kJegyek[b >> 4];
      ki += kJegyek[b & 15];
    }
  }
  return ki;
}

// Doubles each apostrophe, so it's becomes 'it''s'; a backslash stays as it is.
std::string IdezettSzoveg(std::string_view szoveg) {
  std::string ki = "'";
  for (char c : szoveg) ki += c == '\'' ? std::string("''") : std::string(1, c);
  return ki + "'";
}

std::string Nyelvjaras::Osszefuz(const std::vector<std::string>& kifek) const { return Osszekot(kifek, " || "); }

// With 40 bits rule 0 starts at -1099511627776 and rule 1 at -2199023255552, so each rule's range
// lies below the one before and all are negative. The product must fit in 64 bits; Duckdb writes
// its own expression for its 64-bit ranges.
std::string Nyelvjaras::SzabalyAlap(int szabaly) const {
  return std::to_string(-(static_cast<std::int64_t>(szabaly) + 1) * (std::int64_t{1} << SzabalyBitek()));
}

void Nyelvjaras::PozicioIgeny(int, int) const {}

void Nyelvjaras::SzovegIgeny(bool) const {}

bool Nyelvjaras::SzovegElvetve() const { return false; }

// The word loop only skips clean blocks; at the first suspect one it stops and the byte loop
// decides from there. Empty text gives true.
bool NyomtathatoSzoveg(std::string_view szoveg) {
  // Eight bytes at a time: a byte below 0x20, one from 0x7f up, and the
  // backslash each set the top bit of their byte in `rossz`.
  constexpr std::uint64_t k01 = 0x0101010101010101ULL, k80 = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= szoveg.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, szoveg.data() + i, 8);
    // 0x1f - 0x20 wraps to 0xff, top bit set, while 0x20 gives 0. A borrow can mark a neighbour
    // too, but only beside a byte that is itself too low.
    const std::uint64_t also = (w - 0x20 * k01) & ~w;             // below 0x20 (or from 0x80)
    const std::uint64_t felso = (w + 0x01 * k01) | w;             // from 0x7f
    // The XOR turns a backslash into 0, the one value that the next line's subtraction marks by
    // itself.
    const std::uint64_t x = w ^ (0x5c * k01);
    const std::uint64_t per = (x - k01) & ~x;                      // the backslash
    if (((also | felso | per) & k80) != 0) break;
  }
  for (; i < szoveg.size(); ++i)
    if (!NyomtathatoBajt(static_cast<unsigned char>(szoveg[i]))) return false;
  return true;
}

void Nyelvjaras::SorAzonositoIgeny(bool) const {}

std::string Nyelvjaras::SorAzonosito() const { return ""; }

std::string Nyelvjaras::Takaritas(const std::string&) const { return ""; }

std::string Nyelvjaras::AdatVege(const std::string&) const { return ""; }

std::size_t Nyelvjaras::AdatDarab() const { return 0; }

std::string Nyelvjaras::AdatFolytat(const std::string&) const { return ""; }

std::string Nyelvjaras::HexUtotag() const { return ""; }

std::string Nyelvjaras::AdatsorEleje() const { return ""; }

std::string Nyelvjaras::AdatsorVege() const { return "\n"; }

std::string Nyelvjaras::Jelzo(const std::string&) const { return ""; }

CellaKodolas Nyelvjaras::Kodolas() const { return CellaKodolas::kHex; }

std::string Nyelvjaras::TablaLetrehoz(const std::string& tabla, int oszlopok, bool pozicioval) const {
  std::vector<std::string> oszlopok_sql;
  for (int k = 0; k < oszlopok; ++k)
    oszlopok_sql.push_back(OszlopNev(k) + " " + CellaTipus() + " NOT NULL DEFAULT " + Literal(""));
  // Where the engine numbers the rows itself, a load leaves `sor` out, so it must accept NULL.
  if (pozicioval) oszlopok_sql.push_back("sor " + PozicioTipus() + (SorAzonosito().empty() ? " NOT NULL" : ""));
  return "CREATE TABLE " + tabla + " (" + Osszekot(oszlopok_sql, ", ") + ");\n";
}

// The cells come first and `sor` last, the order in which Beszur lists its target columns; INSERT
// matches them by place, not by name.
std::string Nyelvjaras::Select(const Lekerdezes& l) const {
  std::string sql = "SELECT ";
  for (std::size_t k = 0; k < l.oszlopok.size(); ++k) sql += l.oszlopok[k] + " AS " + OszlopNev(static_cast<int>(k)) + ", ";
  std::string sor;
  if (!l.sorszam_kif.empty()) {
    sor = l.sorszam_kif;
  } else if (!l.rendezes.empty()) {
    // row_number() counts from 1, the rank from 0.
    sor = "row_number() OVER (ORDER BY " + Osszekot(l.rendezes, ", ") + ") - 1";
  } else {
    sor = "0";
  }
  sql += l.alap + " + (" + sor + ") AS sor";
  if (!l.forras.empty()) sql += "\n  FROM " + Forras(l.forras);
  if (!l.feltetelek.empty()) sql += "\n  WHERE " + Osszekot(l.feltetelek, "\n    AND ");
  return sql;
}

std::string Nyelvjaras::Forras(const std::vector<std::string>& forras) const { return Osszekot(forras, ", "); }

std::string Nyelvjaras::Beszur(const std::string& cel, const Lekerdezes& l) const {
  std::string sql = "INSERT INTO " + cel + " (";
  for (std::size_t k = 0; k < l.oszlopok.size(); ++k) sql += OszlopNev(static_cast<int>(k)) + ", ";
  return sql + "sor)\n" + Select(l) + ";\n";
}

std::string Nyelvjaras::UjTablaba(const std::string& uj, const Lekerdezes& l) const {
  return "CREATE TABLE " + uj + " AS\n" + Select(l) + ";\n";
}

// There is no WHERE, so every row changes. REQUIRES: tol < ig, or the SET list is empty.
std::string Nyelvjaras::Uresit(const std::string& tabla, int tol, int ig) const {
  std::string sql = "UPDATE " + tabla + " SET ";
  for (int k = tol; k < ig; ++k) sql += (k > tol ? ", " : "") + OszlopNev(k) + " = " + Literal("");
  return sql + ";\n";
}

// Rows that are equal cell by cell are one group, which keeps the last
// position; the groups go in the order of their joined cells, ties by that
// position. Without cells every row is equal: one line when there are rows.
std::string Nyelvjaras::VegsoSelect(const std::string& tabla, int index, int oszlopok, const std::string& pozicio,
                                    bool szammal) const {
  // An aggregate without GROUP BY gives one row even for an empty table; HAVING drops it then.
  if (oszlopok == 0) return "SELECT " + std::to_string(index) + " FROM " + tabla + " HAVING count(*) > 0";
  std::vector<std::string> nevek, hexek;
  for (int k = 0; k < oszlopok; ++k) {
    nevek.push_back(OszlopNev(k));
    hexek.push_back(Kodolas() == CellaKodolas::kHex ? Hex(OszlopNev(k)) : OszlopNev(k));
  }
  // Grouping goes by the separate cells: ("a", "bc") and ("ab", "c") both join to "abc" but stay
  // two lines, ordered by their last positions.
  return "SELECT " + (szammal ? std::to_string(index) + ", " : "") + Osszekot(hexek, ", ") + " FROM " + tabla + " GROUP BY " +
         Osszekot(nevek, ", ") + " ORDER BY " + Osszefuz(nevek) + ", max(" + pozicio + ")";
}

// Names match exactly, case included; the caller must check for nullptr.
std::unique_ptr<Nyelvjaras> NyelvjarasKeres(std::string_view nev) {
  if (nev == "postgres") return PostgresNyelvjaras();
  if (nev == "duckdb") return DuckdbNyelvjaras();
  if (nev == "clickhouse") return ClickhouseNyelvjaras("");
  return nullptr;
}
