// libFuzzer target: arbitrary bytes as a knowledge base through a whole run.
//
// Each input is read (TudasbazisOlvas), its rules evaluated with two working
// tables (SzabalyokKiertekel), every table sorted and de-duplicated
// (TablakNormalizal) and the result written (EredmenySzoveg); TarakUrit()
// then resets the stores for the next input. Checked on every input:
//
//  1. The run ends normally: no crash, no sanitizer report, no hang. Inputs
//     whose evaluation could build enormous tables are skipped before
//     evaluating (see WorkBound), since a product of tables that share no
//     variable grows without limit by design.
//  2. Normalisation: every stored table's data rows are in ascending order
//     of their keys (the cells joined, compared byte by byte) and no two of
//     them are equal cell by cell.
//  3. Round trip: the result R1, read back and written again, gives R2 with
//     the same bytes, whenever the stores hold none of the forms the result
//     format loses by design (see RoundTripExact; fuzz/README.md lists them).
//  4. Differential: for inputs of modest size, the stores after evaluation
//     and normalisation equal those of a plain model (fuzz/model.h) that
//     builds full products and filters them step by step.
//  5. Threads: the run on one thread and the run on three give the same
//     result bytes. The run on three normalises tables as kbeval does, as
//     soon as they are final (as they are read, or after their last rule).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kb_file/kb_file.h"
#include "model.h"
#include "szabaly/kiertekeles.h"
#include "tabla/store.h"
#include "alap/szalak.h"
#include "tabla/tabla.h"
#include "text_split/text_split.h"

namespace {

// Bounds on the rows of one working table and on the cells all rules may
// touch; generous for real knowledge bases, small enough to keep one input
// well under a second.
constexpr double kMaxRows = 2e5;
constexpr double kMaxCells = 4e6;
// The model copies strings freely; it runs below this bound.
constexpr double kMaxModelCells = 3e4;

std::size_t Delimiters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += c == ',' || c == '(' || c == ')' || c == '=';
  return n;
}

// An upper bound of the work that evaluating the stored rules can do,
// computed from the stores as read: a relation atom contributes at most the
// data rows of the first stored table of its name (one row when there is
// none), a rule's working table at most the product of those, and a merge
// adds at most that many rows to every table named like the head. "=" atoms
// and filters never add rows. Columns are bounded by the terms and "="
// atoms of the rule. Returns the bound on cells, or a negative number when
// one table could grow beyond kMaxRows.
double WorkBound() {
  std::vector<std::pair<std::string, double>> rows;  // name, data rows bound
  for (int i = 0; i < tabla_szam; ++i)
    rows.emplace_back(tabla[i].nev, static_cast<double>(tabla[i].AdatSorok()));
  double cells = 0;
  for (int i = 0; i < szabaly_szam; ++i) {
    const Szabaly& rule = szabalyok[i];
    double product = 1, columns = 1 + static_cast<double>(Delimiters(rule.fej));
    for (const Torzs& atom : rule.torzs) {
      columns += 1 + static_cast<double>(Delimiters(atom.szoveg));
      if (!RelacioAtom_e(atom.szoveg)) continue;
      std::string rest = atom.szoveg, name;
      Szetvag(rest, name);
      double r = 1;
      for (const auto& [n, c] : rows)
        if (n == name) {
          r = c;
          break;
        }
      product *= r;
      if (product > kMaxRows) return -1;
    }
    cells += product * columns;
    std::string head = rule.fej, name;
    Szetvag(head, name);
    bool merged = false;
    for (auto& [n, c] : rows)
      if (n == name) {
        c += product;
        cells += c * columns;
        merged = true;
      }
    if (!merged) rows.emplace_back(name, product);
    if (cells > kMaxCells) return cells;
  }
  for (const auto& [n, c] : rows) {
    if (c > kMaxRows) return -1;
    cells += c;
  }
  return cells;
}

// A cell's text, copied: a short text lives in the cell itself.
std::string CellText(const Cella& c) { return std::string(c.Szoveg()); }

bool HasDelimiter(std::string_view s) {
  return s.find_first_of(",()") != std::string_view::npos;
}

// True when writing the stores and reading the result back gives the same
// stores, so that writing again gives the same bytes. The result format
// loses, by design:
//  - the last atom of a rule with more than one atom when it is empty (the
//    line ends in "," and the reader drops the empty last piece);
//  - the last atom of a rule when it ends in "\r" (a "\r" right before the
//    line feed is part of the line end);
//  - a table with no columns but with data rows (written as name() and
//    empty lines: read back as one column with an empty name, its block
//    ending at the first empty line);
//  - a data row whose last cell is empty (the line ends in ","; in a
//    one-column table the line is empty and ends the block);
//  - a data row whose last cell ends in "\r";
//  - a name, column name or cell holding ",", "(" or ")" (split there).
bool RoundTripExact() {
  for (int i = 0; i < szabaly_szam; ++i) {
    const Szabaly& rule = szabalyok[i];
    const std::string& last = rule.torzs[rule.torzs_szam - 1].szoveg;
    if (rule.torzs_szam > 1 && last.empty()) return false;
    if (!last.empty() && last.back() == '\r') return false;
  }
  for (int i = 0; i < tabla_szam; ++i) {
    const Tabla& t = tabla[i];
    if (HasDelimiter(t.nev)) return false;
    if (t.oszlop_szam == 0) {
      if (t.AdatSorok() > 0) return false;
      continue;
    }
    for (int k = 0; k < t.oszlop_szam; ++k) {
      if (HasDelimiter(CellText(t.Ertek(0, k)))) return false;
      for (std::int64_t s = 1; s < t.sor_szam; ++s)
        if (HasDelimiter(CellText(t.Ertek(s, k)))) return false;
    }
    for (std::int64_t s = 1; s < t.sor_szam; ++s) {
      const std::string last = CellText(t.Ertek(s, t.oszlop_szam - 1));
      if (last.empty() || last.back() == '\r') return false;
    }
  }
  return true;
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "kb_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string Key(const Tabla& t, std::int64_t row) {
  std::string key;
  for (int k = 0; k < t.oszlop_szam; ++k) key += CellText(t.Ertek(row, k));
  return key;
}

// Every table sorted by key (std::string compares bytes as unsigned) and
// free of rows equal cell by cell.
void CheckNormalised() {
  for (int i = 0; i < tabla_szam; ++i) {
    const Tabla& t = tabla[i];
    std::set<std::vector<std::string>> seen;
    std::string previous;
    for (std::int64_t s = 1; s < t.sor_szam; ++s) {
      std::string key = Key(t, s);
      if (s > 1 && key < previous) Fail("rows out of order in table", t.Szovegkent());
      previous = std::move(key);
      std::vector<std::string> cells;
      for (int k = 0; k < t.oszlop_szam; ++k) cells.push_back(CellText(t.Ertek(s, k)));
      if (!seen.insert(std::move(cells)).second) Fail("duplicate rows in table", t.Szovegkent());
    }
  }
}

std::vector<model::Table> ModelStore() {
  std::vector<model::Table> store;
  for (int i = 0; i < tabla_szam; ++i) {
    const Tabla& t = tabla[i];
    model::Table m;
    m.name = t.nev;
    for (int k = 0; k < t.oszlop_szam; ++k) m.header.emplace_back(CellText(t.Ertek(0, k)));
    for (std::int64_t s = 1; s < t.sor_szam; ++s) {
      model::Row row;
      for (int k = 0; k < t.oszlop_szam; ++k) row.emplace_back(CellText(t.Ertek(s, k)));
      m.rows.push_back(std::move(row));
    }
    store.push_back(std::move(m));
  }
  return store;
}

std::string Show(const std::vector<model::Table>& store) {
  std::string out;
  for (const model::Table& t : store) {
    out += t.name + "(";
    for (std::size_t k = 0; k < t.header.size(); ++k) out += (k ? "," : "") + t.header[k];
    out += ")\n";
    for (const model::Row& row : t.rows) {
      for (std::size_t k = 0; k < row.size(); ++k) out += (k ? "," : "") + row[k];
      out += "\n";
    }
    out += "\n";
  }
  return out;
}

// Evaluates and normalises the model of the stores as read now.
std::vector<model::Table> ModelRun() {
  std::vector<model::Table> store = ModelStore();
  for (int i = 0; i < szabaly_szam; ++i) {
    model::Rule rule{szabalyok[i].fej, {}};
    for (const Torzs& atom : szabalyok[i].torzs) rule.atoms.push_back(atom.szoveg);
    model::Evaluate(rule, store);
  }
  for (model::Table& t : store) model::Normalise(t);
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TudasbazisOlvas(input);
  const double bound = WorkBound();
  if (bound < 0 || bound > kMaxCells) {
    TarakUrit();
    return -1;  // keep explosive inputs out of the corpus
  }
  std::vector<model::Table> expected;
  const bool modelled = bound <= kMaxModelCells;
  if (modelled) expected = ModelRun();
  std::string first;
  bool exact;
  {
    SzalSzamBeallit(1);
    Tabla munka_tabla, seged_tabla;
    SzabalyokKiertekel(munka_tabla, seged_tabla);
    TablakNormalizal();
    CheckNormalised();
    if (modelled) {
      const std::vector<model::Table> got = ModelStore();
      bool same = got.size() == expected.size();
      for (std::size_t i = 0; same && i < got.size(); ++i)
        same = got[i].name == expected[i].name && got[i].header == expected[i].header &&
               got[i].rows == expected[i].rows;
      if (!same) Fail("the stores differ from the model", "--- model:\n" + Show(expected) + "--- kbeval:\n" + Show(got));
    }
    first = EredmenySzoveg();
    exact = RoundTripExact();
  }
  TarakUrit();
  {
    // As kbeval runs: tables normalised as soon as they are final.
    SzalSzamBeallit(3);
    TablaKeszJelez(KorainNormalizal);
    SzabalyUtanNormalizal(true);
    TudasbazisOlvas(input);
    TablaKeszJelez(nullptr);
    Tabla munka_tabla, seged_tabla;
    SzabalyokKiertekel(munka_tabla, seged_tabla);
    SzabalyUtanNormalizal(false);
    TablakNormalizal();
    const std::string threaded = EredmenySzoveg();
    if (threaded != first)
      Fail("the result on three threads differs from the one on one thread",
           "--- one thread:\n" + first + "--- three threads:\n" + threaded);
    TarakUrit();
  }
  TudasbazisOlvas(first);
  const std::string second = EredmenySzoveg();
  TarakUrit();
  if (exact && second != first)
    Fail("the result read back and written again differs",
         "--- written:\n" + first + "--- written again:\n" + second);
  return 0;
}
