// ClickHouse through clickhouse-client: cells are Strings (any bytes,
// compared byte by byte as unsigned values, a proper prefix first). The
// script goes to the client's standard input as one multi-statement run.
//
// What ClickHouse (as old as 18.16) asks of the script, and how it is met:
// - rows travel in the script: an INSERT ... VALUES whose rows are all on
//   the one line that follows it (the client ends such data at the line's
//   end), each cell as a quoted run of hex digits, into a scratch table
//   that unhex() empties into the real one;
// - one JOIN per SELECT, no comma joins and no reliable multi-condition ON:
//   a query of several FROM items becomes a chain of single joins, each of
//   a subquery with the chain so far and a subquery of the next item, whose
//   columns carry names of their own (a<i>_c<k>, a<i>_sor) except the join
//   keys, which are named alike on both sides and joined USING; an item
//   that shares no equality with the ones before it is a CROSS JOIN;
// - no window functions: a rank is rowNumberInAllBlocks() over an ordered
//   subquery;
// - no UPDATE of a table: the cells that a narrowing merge empties are
//   emptied as they are read. Rows are never moved, and a later rule's rows
//   lie below an earlier one's in position order, so "the rows that were
//   there when table t lost column k" are those at or above a position,
//   and a read of c<k> is if(sor >= that, '', c<k>);
// - no transactions: the run's tables live in a database of their own, which
//   the end of the run drops (Zaras), or, after a failure, Takaritas.
// With a cluster name, every table is a table of each shard (on every server
// of the cluster) under a Distributed table of the script's name, which rows
// go into (synchronously, spread at random over the shards) and queries read
// from all shards. A query's joins run on the shards: the chain nests the
// other way (KlaszterLanc), each join's left side the Distributed table of
// one atom itself, which each shard reads its own part of, and its right
// side GLOBAL, the join of the atoms after it, computed once (on the shards
// in turn) and sent to every shard. The final grouping and sort merge on the
// server the client talks to.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sql/nyelvjaras.h"

namespace {

bool AzonositoJel_e(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A column of a FROM item as the script names it: a<atom>.c<k> or a<atom>.sor.
struct Hivatkozas {
  int atom = -1;
  std::string oszlop;  // "c<k>" or "sor"
};

// Calls `f` for every column reference in `kif` and returns `kif` with each
// replaced by what `f` returns. Literals are hex escapes ('\x61'), whose
// digits are never followed by a '.', so no part of them reads as "a<i>.".
template <typename F>
std::string HivatkozasCserel(const std::string& kif, F f) {
  std::string ki;
  std::size_t i = 0;
  while (i < kif.size()) {
    if (kif[i] == 'a' && (i == 0 || !AzonositoJel_e(kif[i - 1]))) {
      std::size_t j = i + 1;
      while (j < kif.size() && kif[j] >= '0' && kif[j] <= '9') ++j;
      if (j > i + 1 && j < kif.size() && kif[j] == '.') {
        std::size_t v = j + 1;
        while (v < kif.size() && AzonositoJel_e(kif[v])) ++v;
        Hivatkozas h{std::stoi(kif.substr(i + 1, j - i - 1)), kif.substr(j + 1, v - j - 1)};
        ki += f(h);
        i = v;
        continue;
      }
    }
    ki += kif[i++];
  }
  return ki;
}

std::string AtomOszlop(int atom, const std::string& oszlop) { return "a" + std::to_string(atom) + "_" + oszlop; }

// An expression of the chain: renamed, with the atoms it reads.
struct Kifejezes {
  std::string sql;
  std::set<int> atomok;
};

// The keys of the join at atom `atom`, named k<atom>_<n>, which USING joins
// on: how one side computes each and how the other does.
struct Kulcsok {
  std::vector<std::string> bal, jobb, nevek;
  void Hozzaad(int atom, const std::string& bal_sql, const std::string& jobb_sql) {
    const std::string nev = "k" + std::to_string(atom) + "_" + std::to_string(nevek.size());
    bal.push_back(bal_sql + " AS " + nev);
    jobb.push_back(jobb_sql + " AS " + nev);
    nevek.push_back(nev);
  }
};

// The table a FROM item ("t<i> a<j>") reads.
std::string ForrasTabla(const std::string& forras) { return forras.substr(0, forras.find(' ')); }

class Clickhouse : public Nyelvjaras {
 public:
  explicit Clickhouse(std::string klaszter) : klaszter_(std::move(klaszter)) {}

  std::string Nev() const override { return "clickhouse"; }
  std::string CellaTipus() const override { return "String"; }
  std::string PozicioTipus() const override { return "Int64"; }
  std::string Literal(std::string_view bajtok) const override {
    std::string ki = "'";
    const std::string hex = HexSzoveg(bajtok);
    for (std::size_t i = 0; i < hex.size(); i += 2) ki += "\\x" + hex.substr(i, 2);
    return ki + "'";
  }
  // Leading white space (the class holds the bytes: ClickHouse's literal
  // reads \t \n \v \f \r as them), one sign, the digits after leading zeros;
  // more than ten of them saturate.
  std::string Szam(const std::string&, const std::string& kif) const override {
    const std::string elojel = "extract(" + kif + ", '^[ \\t\\n\\v\\f\\r]*([+-]?)')";
    const std::string jegyek = "extract(" + kif + ", '^[ \\t\\n\\v\\f\\r]*[+-]?0*([0-9]*)')";
    const std::string ertek = "toInt64(if(length(" + jegyek + ") > 10, 2147483648, least(toInt64OrZero(" + jegyek +
                              "), 2147483648)))";
    return "toInt32(if(" + elojel + " == '-', -" + ertek + ", least(" + ertek + ", 2147483647)))";
  }
  std::string Osszefuz(const std::vector<std::string>& kifek) const override {
    return kifek.size() == 1 ? kifek[0] : "concat(" + Osszekot(kifek, ", ") + ")";
  }
  std::string Hex(const std::string& kif) const override { return "hex(" + kif + ")"; }

  std::string Nyitas(const std::string& sema, bool, const std::string&) const override {
    utolso_alap_ = std::numeric_limits<std::int64_t>::min();
    return "SET insert_distributed_sync = 1;\nCREATE DATABASE " + sema + ";\n";
  }
  std::string Zaras(const std::string& sema, bool, bool megtart) const override {
    return megtart || Klaszter_e() ? "" : "DROP DATABASE " + sema + ";\n";
  }
  std::string Takaritas(const std::string& sema) const override { return "DROP DATABASE IF EXISTS " + sema + ";\n"; }
  bool Klaszter_e() const { return !klaszter_.empty(); }

  // On a cluster t<i> is the Distributed table over t<i>_l of each shard.
  // Every table has its positions (ClickHouse numbers no rows).
  std::string TablaLetrehoz(const std::string& tabla, int oszlopok, bool pozicioval) const override {
    assert(pozicioval);
    (void)pozicioval;
    kiuritesek_[tabla].clear();
    std::string szerkezet = "(";
    for (int k = 0; k < oszlopok; ++k) szerkezet += OszlopNev(k) + " String, ";
    szerkezet += "sor " + PozicioTipus() + ")";
    if (!Klaszter_e()) return "CREATE TABLE " + tabla + " " + szerkezet + " ENGINE = Memory;\n";
    const std::size_t pont = tabla.find('.');
    const std::string db = tabla.substr(0, pont), helyi = tabla.substr(pont + 1) + "_l";
    return "CREATE TABLE " + tabla + "_l " + szerkezet + " ENGINE = MergeTree ORDER BY tuple();\n" + "CREATE TABLE " +
           tabla + " AS " + tabla + "_l ENGINE = Distributed(" + klaszter_ + ", " + db + ", " + helyi + ", rand());\n";
  }

  // The rows arrive as hex in a scratch table of the client's server.
  std::string Betolt(const std::string& tabla, int oszlopok, const std::string& fajl) const override {
    szelessegek_[tabla] = oszlopok;
    std::string szerkezet = "sor Int64";
    for (int k = 0; k < oszlopok; ++k) szerkezet += ", " + OszlopNev(k) + " String";
    if (!fajl.empty())
      return "INSERT INTO " + tabla + " (" + CelOszlopok(oszlopok) + ") SELECT " + Unhex(oszlopok) + " FROM file(" +
             IdezettSzoveg(fajl) + ", 'Values', '" + szerkezet + "');\n";
    std::string oszlop_lista = "sor";
    for (int k = 0; k < oszlopok; ++k) oszlop_lista += ", " + OszlopNev(k);
    return "CREATE TABLE " + tabla + "_h (" + szerkezet + ") ENGINE = Memory;\nINSERT INTO " + tabla + "_h (" +
           oszlop_lista + ") VALUES ";
  }
  // clickhouse-client (18.16) loses the connection on an INSERT ... VALUES
  // of a million rows in the script (41 MB); pieces of 50,000 rows go.
  std::size_t AdatDarab() const override { return 50000; }
  std::string AdatFolytat(const std::string& tabla) const override {
    std::string oszlop_lista = "sor";
    for (int k = 0; k < szelessegek_[tabla]; ++k) oszlop_lista += ", " + OszlopNev(k);
    return ";\nINSERT INTO " + tabla + "_h (" + oszlop_lista + ") VALUES ";
  }
  std::string AdatVege(const std::string& tabla) const override {
    const int oszlopok = szelessegek_[tabla];
    return "\nINSERT INTO " + tabla + " (" + CelOszlopok(oszlopok) + ") SELECT " + Unhex(oszlopok) + " FROM " + tabla +
           "_h;\nDROP TABLE " + tabla + "_h;\n";
  }
  bool SzkriptbenAdat_e() const override { return true; }
  bool KimenetenEredmeny_e() const override { return true; }
  char Elvalaszto() const override { return ','; }
  std::string HexElotag() const override { return "'"; }
  std::string HexUtotag() const override { return "'"; }
  std::string AdatsorEleje() const override { return "("; }
  std::string AdatsorVege() const override { return ")"; }
  std::string Kiterjesztes() const override { return ".txt"; }

  // HOST:PORT, or the client's defaults. Long statements come on standard
  // input, never as an argument, and may exceed the default 256 KiB.
  std::vector<std::string> KliensParancs(const std::string* arg, const std::string&) const override {
    std::vector<std::string> argv = {"clickhouse-client", "--multiquery", "--max_query_size=1000000000",
                                     "--insert_distributed_sync=1", "--max_subquery_depth=1000000",
                                     "--max_ast_depth=1000000", "--max_ast_elements=100000000",
                                     "--max_expanded_ast_elements=100000000"};
    if (arg != nullptr) {
      const std::size_t kettospont = arg->rfind(':');
      argv.push_back("--host=" + arg->substr(0, kettospont));
      if (kettospont != std::string::npos) argv.push_back("--port=" + arg->substr(kettospont + 1));
    }
    return argv;
  }
  bool MappaKell_e() const override { return false; }
  std::string Jelzo(const std::string& jel) const override {
    return "SELECT " + IdezettSzoveg(jel) + " FORMAT TabSeparated;\n";
  }

  std::string UjTablaba(const std::string& uj, const Lekerdezes& l) const override {
    return "CREATE TABLE " + uj + " ENGINE = Memory AS\n" + Select(l) + ";\n";
  }
  // Remembers from which position up the columns read as empty; the rows
  // the current rule inserted (from the base of its last query down) are
  // narrow already.
  std::string Uresit(const std::string& tabla, int tol, int ig) const override {
    std::map<int, std::int64_t>& k = kiuritesek_[tabla];
    for (int oszlop = tol; oszlop < ig; ++oszlop) k[oszlop] = utolso_alap_;
    return "-- the cells " + OszlopNev(tol) + " .. " + OszlopNev(ig - 1) + " of " + tabla +
           " read as empty from here on in rows at or above position " + std::to_string(utolso_alap_) + "\n";
  }

  std::string Kiad(const std::string& tabla, int index, int oszlopok, const std::string& pozicio,
                   const std::string& fajl) const override {
    const std::string cel = fajl.empty() ? "" : " INTO OUTFILE " + IdezettSzoveg(fajl);
    const std::string szam = IdezettSzoveg(std::to_string(index));
    if (oszlopok == 0)
      return "SELECT " + szam + " FROM (SELECT count() AS n FROM " + tabla + ") WHERE n > 0" + cel +
             " FORMAT TabSeparated;\n";
    // A file holds one table's lines: without the number.
    std::vector<std::string> olvas, nevek, sor;
    if (fajl.empty()) sor.push_back(szam);
    for (int k = 0; k < oszlopok; ++k) {
      olvas.push_back(Olvas(tabla, OszlopNev(k)) + " AS v" + std::to_string(k));
      nevek.push_back("v" + std::to_string(k));
      if (!sor.empty()) sor.push_back("','");
      sor.push_back("hex(v" + std::to_string(k) + ")");
    }
    return "SELECT " + (sor.size() == 1 ? sor[0] : "concat(" + Osszekot(sor, ", ") + ")") + " FROM (SELECT " + Osszekot(nevek, ", ") +
           ", max(p) AS m FROM (SELECT " + Osszekot(olvas, ", ") + ", " + pozicio + " AS p FROM " + tabla + ") GROUP BY " +
           Osszekot(nevek, ", ") + ") ORDER BY " + Osszefuz(nevek) + ", m" + cel + " FORMAT TabSeparated;\n";
  }

  std::string Select(const Lekerdezes& l) const override;

 private:
  static std::string CelOszlopok(int oszlopok) {
    std::string lista;
    for (int k = 0; k < oszlopok; ++k) lista += OszlopNev(k) + ", ";
    return lista + "sor";
  }
  static std::string Unhex(int oszlopok) {
    std::string lista;
    for (int k = 0; k < oszlopok; ++k) lista += "unhex(" + OszlopNev(k) + "), ";
    return lista + "sor";
  }
  // Column `oszlop` of `tabla` as a query reads it.
  std::string Olvas(const std::string& tabla, const std::string& oszlop) const {
    const auto t = kiuritesek_.find(tabla);
    if (oszlop == "sor" || t == kiuritesek_.end()) return oszlop;
    const auto k = t->second.find(std::stoi(oszlop.substr(1)));
    if (k == t->second.end()) return oszlop;
    return "if(sor >= " + std::to_string(k->second) + ", '', " + oszlop + ")";
  }
  Kifejezes Atnevez(const std::string& kif, std::map<int, std::set<std::string>>& hasznalt) const {
    Kifejezes ki;
    ki.sql = HivatkozasCserel(kif, [&](const Hivatkozas& h) {
      ki.atomok.insert(h.atom);
      hasznalt[h.atom].insert(h.oszlop);
      return AtomOszlop(h.atom, h.oszlop);
    });
    return ki;
  }
  // The two sides of a condition "left = right" (one " = " alone), renamed;
  // false for any other condition.
  bool Egyenloseg(const std::string& feltetel, Kifejezes& bal, Kifejezes& jobb) const {
    const std::size_t egyenlo = feltetel.find(" = ");
    if (egyenlo == std::string::npos || feltetel.find(" = ", egyenlo + 1) != std::string::npos) return false;
    std::map<int, std::set<std::string>> eldob;
    bal = Atnevez(feltetel.substr(0, egyenlo), eldob);
    jobb = Atnevez(feltetel.substr(egyenlo + 3), eldob);
    return true;
  }
  std::string Csatlakozas() const { return Klaszter_e() ? "GLOBAL " : ""; }
  std::string KlaszterLanc(const Lekerdezes& l, const std::vector<Kifejezes>& feltetelek,
                           std::map<int, std::set<std::string>>& hasznalt, std::vector<bool>& kesz) const;

  std::string klaszter_;
  // Per table: from which position up each emptied column reads as empty.
  mutable std::map<std::string, std::map<int, std::int64_t>> kiuritesek_;
  mutable std::map<std::string, int> szelessegek_;  // the loaded width of each table
  // The base of the last rule's rows: rows at or above it were there before.
  mutable std::int64_t utolso_alap_ = std::numeric_limits<std::int64_t>::min();
};

// The chain of joins. Each condition goes where all it reads is at hand:
// one atom's alone into that atom's subquery; an equality between the
// chain so far and the next atom alone into that join's keys; the rest into
// the WHERE of the first join that has all it reads.
std::string Clickhouse::Select(const Lekerdezes& l) const {
  utolso_alap_ = std::stoll(l.alap);
  std::map<int, std::set<std::string>> hasznalt;
  std::vector<Kifejezes> feltetelek, oszlopok, rendezes;
  for (const std::string& f : l.feltetelek) feltetelek.push_back(Atnevez(f, hasznalt));
  for (const std::string& o : l.oszlopok) oszlopok.push_back(Atnevez(o, hasznalt));
  for (const std::string& r : l.rendezes) rendezes.push_back(Atnevez(r, hasznalt));
  const Kifejezes sorszam = Atnevez(l.sorszam_kif, hasznalt);

  const int n = static_cast<int>(l.forras.size());
  std::vector<bool> kesz(feltetelek.size(), false);
  std::string lanc = Klaszter_e() && n > 1 ? KlaszterLanc(l, feltetelek, hasznalt, kesz) : "";
  // Pass 1: each condition to its step.
  struct Lepes {
    std::string tabla;
    std::vector<std::string> nevek, oszlopok;  // the atom's renamed columns, and how they are read
    std::vector<std::string> sajat, utana;
    Kulcsok kulcs;
  };
  std::vector<Lepes> lepesek(static_cast<std::size_t>(lanc.empty() ? n : 0));
  for (int i = 0; i < static_cast<int>(lepesek.size()); ++i) {
    Lepes& lp = lepesek[i];
    lp.tabla = ForrasTabla(l.forras[i]);
    for (const std::string& o : hasznalt[i]) {
      lp.nevek.push_back(AtomOszlop(i, o));
      lp.oszlopok.push_back(Olvas(lp.tabla, o) + " AS " + AtomOszlop(i, o));
    }
    if (lp.nevek.empty()) {
      lp.nevek.push_back(AtomOszlop(i, "sor"));
      lp.oszlopok.push_back("sor AS " + AtomOszlop(i, "sor"));
    }
    for (std::size_t f = 0; f < feltetelek.size(); ++f) {
      const Kifejezes& k = feltetelek[f];
      if (kesz[f] || k.atomok.empty() || *k.atomok.rbegin() != i) continue;
      kesz[f] = true;
      if (k.atomok.size() == 1) {
        lp.sajat.push_back(k.sql);
        continue;
      }
      // An equality "left = right" whose one side reads atom i alone and
      // the other only earlier atoms is a key of the join.
      Kifejezes bal, jobb;
      if (Egyenloseg(l.feltetelek[f], bal, jobb)) {
        if (bal.atomok.count(i) != 0) std::swap(bal, jobb);
        if (!bal.atomok.empty() && bal.atomok.count(i) == 0 && jobb.atomok == std::set<int>{i}) {
          lp.kulcs.Hozzaad(i, bal.sql, jobb.sql);
          continue;
        }
      }
      lp.utana.push_back(k.sql);
    }
  }
  // Pass 2: the chain, one subquery deep per join; each step computes the
  // left keys of the next.
  std::vector<std::string> lanc_oszlopok;
  for (int i = 0; i < static_cast<int>(lepesek.size()); ++i) {
    const Lepes& lp = lepesek[i];
    std::vector<std::string> kovetkezo_kulcsok;
    if (i + 1 < n) kovetkezo_kulcsok = lepesek[i + 1].kulcs.bal;
    std::vector<std::string> atom_lista = lp.oszlopok;
    atom_lista.insert(atom_lista.end(), lp.kulcs.jobb.begin(), lp.kulcs.jobb.end());
    if (i == 0) atom_lista.insert(atom_lista.end(), kovetkezo_kulcsok.begin(), kovetkezo_kulcsok.end());
    std::string atom = "SELECT " + Osszekot(atom_lista, ", ") + " FROM " + lp.tabla;
    if (!lp.sajat.empty()) atom += " WHERE " + Osszekot(lp.sajat, " AND ");
    lanc_oszlopok.insert(lanc_oszlopok.end(), lp.nevek.begin(), lp.nevek.end());
    if (i == 0) {
      lanc = atom;
      continue;
    }
    std::vector<std::string> lista = lanc_oszlopok;
    lista.insert(lista.end(), kovetkezo_kulcsok.begin(), kovetkezo_kulcsok.end());
    lanc = "SELECT " + Osszekot(lista, ", ") + "\n  FROM (" + lanc + ")\n  " + Csatlakozas() +
           (lp.kulcs.nevek.empty() ? "CROSS JOIN (" + atom + ")"
                                   : "ALL INNER JOIN (" + atom + ") USING (" + Osszekot(lp.kulcs.nevek, ", ") + ")");
    if (!lp.utana.empty()) lanc += "\n  WHERE " + Osszekot(lp.utana, " AND ");
  }
  // What no atom reads: a condition on constants.
  std::vector<std::string> maradek;
  for (std::size_t f = 0; f < feltetelek.size(); ++f)
    if (!kesz[f]) maradek.push_back(feltetelek[f].sql);

  std::vector<std::string> cellak;
  for (std::size_t k = 0; k < oszlopok.size(); ++k)
    cellak.push_back(oszlopok[k].sql + " AS " + OszlopNev(static_cast<int>(k)));
  const std::string alap = "toInt64(" + l.alap + ")";
  std::string where = maradek.empty() ? "" : "\n  WHERE " + Osszekot(maradek, " AND ");
  std::string forras = n == 0 ? "" : "\n  FROM (" + lanc + ")";
  if (l.sorszam_kif.empty() && !l.rendezes.empty()) {
    std::vector<std::string> rendez, nevek;
    for (const Kifejezes& r : rendezes) rendez.push_back(r.sql);
    for (std::size_t k = 0; k < oszlopok.size(); ++k) nevek.push_back(OszlopNev(static_cast<int>(k)));
    nevek.push_back(alap + " + toInt64(rowNumberInAllBlocks()) AS sor");
    return "SELECT " + Osszekot(nevek, ", ") + " FROM (SELECT " + Osszekot(cellak, ", ") +
           (cellak.empty() ? "" : ", ") + Osszekot(rendez, ", ") + forras + where + "\n  ORDER BY " +
           Osszekot(rendez, ", ") + ")";
  }
  const std::string sor = l.sorszam_kif.empty() ? "0" : sorszam.sql;
  cellak.push_back(alap + " + toInt64(" + sor + ") AS sor");
  return "SELECT " + Osszekot(cellak, ", ") + forras + where;
}

// The chain of a cluster, nested the other way: the join at atom i has
// atom i's Distributed table on its left, read by each shard in its part,
// and on its right, GLOBAL, the join of the atoms after i. So each condition
// goes to the join of the first atom it reads: an equality between that atom
// alone and only later atoms into the join's keys (the later side computed
// by the right side's query), anything else into that join's WHERE. The
// columns an atom reads are named in its join's select list (a<i>_c<k>),
// which the keys and conditions read.
std::string Clickhouse::KlaszterLanc(const Lekerdezes& l, const std::vector<Kifejezes>& feltetelek,
                                     std::map<int, std::set<std::string>>& hasznalt, std::vector<bool>& kesz) const {
  const int n = static_cast<int>(l.forras.size());
  struct Szint {
    Kulcsok kulcs;
    std::vector<std::string> where;
  };
  std::vector<Szint> szintek(static_cast<std::size_t>(n));
  for (std::size_t f = 0; f < feltetelek.size(); ++f) {
    const Kifejezes& k = feltetelek[f];
    if (k.atomok.empty()) continue;
    const int i = *k.atomok.begin();
    Szint& sz = szintek[static_cast<std::size_t>(i)];
    kesz[f] = true;
    Kifejezes bal, jobb;
    if (k.atomok.size() > 1 && Egyenloseg(l.feltetelek[f], bal, jobb)) {
      if (bal.atomok != std::set<int>{i}) std::swap(bal, jobb);
      if (bal.atomok == std::set<int>{i} && !jobb.atomok.empty() && *jobb.atomok.begin() > i) {
        sz.kulcs.Hozzaad(i, bal.sql, jobb.sql);
        continue;
      }
    }
    sz.where.push_back(k.sql);
  }
  std::string lanc;
  std::vector<std::string> kesobbiek;  // the columns of the atoms after i, as the right side names them
  for (int i = n - 1; i >= 0; --i) {
    const Szint& sz = szintek[static_cast<std::size_t>(i)];
    const std::string tabla = ForrasTabla(l.forras[static_cast<std::size_t>(i)]);
    std::vector<std::string> lista, nevek;
    for (const std::string& o : hasznalt[i]) {
      lista.push_back(Olvas(tabla, o) + " AS " + AtomOszlop(i, o));
      nevek.push_back(AtomOszlop(i, o));
    }
    if (nevek.empty() && i == n - 1) {
      lista.push_back("sor AS " + AtomOszlop(i, "sor"));
      nevek.push_back(AtomOszlop(i, "sor"));
    }
    lista.insert(lista.end(), sz.kulcs.bal.begin(), sz.kulcs.bal.end());
    lista.insert(lista.end(), kesobbiek.begin(), kesobbiek.end());
    if (i > 0) {
      const Szint& elozo = szintek[static_cast<std::size_t>(i - 1)];
      lista.insert(lista.end(), elozo.kulcs.jobb.begin(), elozo.kulcs.jobb.end());
    }
    std::string lekerdezes = "SELECT " + Osszekot(lista, ", ") + "\n  FROM " + tabla;
    if (i + 1 < n)
      lekerdezes += "\n  GLOBAL " + (sz.kulcs.nevek.empty() ? "CROSS JOIN (" + lanc + ")"
                                                      : "ALL INNER JOIN (" + lanc + ") USING (" +
                                                            Osszekot(sz.kulcs.nevek, ", ") + ")");
    if (!sz.where.empty()) lekerdezes += "\n  WHERE " + Osszekot(sz.where, " AND ");
    lanc = lekerdezes;
    kesobbiek.insert(kesobbiek.begin(), nevek.begin(), nevek.end());
  }
  return lanc;
}

}  // namespace

std::unique_ptr<Nyelvjaras> ClickhouseNyelvjaras(const std::string& klaszter) {
  return std::make_unique<Clickhouse>(klaszter);
}
