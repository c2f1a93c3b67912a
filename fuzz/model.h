// A plain model of rule evaluation and normalisation, for differential
// fuzzing: tables are vectors of rows of strings, and every step is done the
// simple way, in the order the rules of evaluation describe (the full
// product first, then "=" atoms, then filters each followed by the
// selection of rows whose equally named columns agree, then projection and
// merge; a stable sort by joined key; of equal rows the last survives).
// Where the rules leave the outcome to the implementation, the model takes
// the choices kbeval documents: a relation atom naming no table binds a
// table without rows, a body without relation atoms starts from one row
// without columns, terms beyond a table's columns bind empty cells, and an
// "=" atom whose right-hand variable names no column is not applied and
// adds no column.
//
// The splitting helpers (Szetvag, OperatortKi, Valtozo_e, Szamertek) are
// kbeval's own; they are tested on their own.
#ifndef KBEVAL_FUZZ_MODEL_H_
#define KBEVAL_FUZZ_MODEL_H_

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "text_split/text_split.h"

namespace model {

using Row = std::vector<std::string>;

struct Table {
  std::string name;
  Row header;
  std::vector<Row> rows;  // every row has header.size() cells
};

struct Rule {
  std::string head;
  std::vector<std::string> atoms;
};

inline bool IsRelation(const std::string& atom) { return !atom.empty() && atom.back() == ')'; }

inline std::string Pop(std::string& text) {
  std::string first;
  Szetvag(text, first);
  return first;
}

// Binds a relation atom to a copy of its table.
inline Table Bind(Table t, const std::string& atom) {
  std::string rest = atom;
  Pop(rest);  // the relation name
  Row terms;
  for (std::string term = Pop(rest); !term.empty(); term = Pop(rest)) terms.push_back(term);
  std::vector<std::size_t> constants;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const std::string& x = terms[k];
    if (x[0] == '\'' || Szamertek(x) > 0 || x == "0") constants.push_back(k);
  }
  Table out;
  out.header = terms;
  for (Row& row : t.rows) {
    row.resize(terms.size());
    bool keep = true;
    for (std::size_t k : constants) keep = keep && row[k] == terms[k];
    if (keep) out.rows.push_back(std::move(row));
  }
  return out;
}

inline Table Product(const Table& a, const Table& b) {
  Table out;
  out.header = a.header;
  out.header.insert(out.header.end(), b.header.begin(), b.header.end());
  for (const Row& x : a.rows)
    for (const Row& y : b.rows) {
      Row row = x;
      row.insert(row.end(), y.begin(), y.end());
      out.rows.push_back(std::move(row));
    }
  return out;
}

// Keeps the rows in which every two equally named columns agree.
inline void SelectEqualNames(Table& t) {
  const std::size_t w = t.header.size();
  for (std::size_t i = 0; i < w; ++i)
    for (std::size_t j = i + 1; j < w; ++j) {
      if (t.header[i] != t.header[j]) continue;
      std::vector<Row> kept;
      for (Row& row : t.rows)
        if (row[i] == row[j]) kept.push_back(std::move(row));
      t.rows = std::move(kept);
    }
}

inline void Filter(Table& t, const std::string& atom) {
  std::string left, op, right;
  OperatortKi(atom, left, op, right);
  if (op.empty()) return;
  const bool numeric = (right.empty() || right[0] != '\'') && (Szamertek(right) != 0 || right == "0");
  auto passes = [&](const std::string& cell) {
    int c;
    if (numeric) {
      const auto v = Szamertek(cell), r = Szamertek(right);
      c = v < r ? -1 : (v > r ? 1 : 0);
    } else {
      c = cell.compare(right);  // bytes as unsigned char
    }
    return op == "<" ? c < 0 : (op == ">" ? c > 0 : (op == "=" ? c == 0 : true));
  };
  std::vector<Row> kept;
  for (Row& row : t.rows) {
    bool keep = true;
    for (std::size_t k = 0; k < t.header.size(); ++k)
      if (t.header[k] == left && !passes(row[k])) keep = false;
    if (keep) kept.push_back(std::move(row));
  }
  t.rows = std::move(kept);
}

inline void Evaluate(const Rule& rule, std::vector<Table>& store) {
  // Phase 1: binding and product.
  Table work;
  bool bound = false;
  for (const std::string& atom : rule.atoms) {
    if (!IsRelation(atom)) continue;
    std::string rest = atom;
    const std::string name = Pop(rest);
    Table copy;
    for (const Table& t : store)
      if (t.name == name) {
        copy = t;
        break;
      }
    Table b = Bind(std::move(copy), atom);
    work = bound ? Product(work, b) : std::move(b);
    bound = true;
  }
  if (!bound) work.rows.assign(1, Row());

  // Phase 2: "=" atoms, in passes until one applies none.
  std::vector<bool> done(rule.atoms.size(), false);
  for (bool applied = true; applied;) {
    applied = false;
    for (std::size_t i = 0; i < rule.atoms.size(); ++i) {
      const std::string& atom = rule.atoms[i];
      if (done[i] || IsRelation(atom)) continue;
      std::string left, op, right;
      OperatortKi(atom, left, op, right);
      if (op != "=") continue;
      if (!Valtozo_e(right)) {
        for (Row& row : work.rows) row.push_back(right);
      } else {
        std::size_t found = work.header.size();
        for (std::size_t k = 0; k < work.header.size(); ++k)
          if (work.header[k] == right) found = k;
        if (found == work.header.size()) continue;
        for (Row& row : work.rows) row.push_back(row[found]);
      }
      work.header.push_back(left);
      done[i] = true;
      SelectEqualNames(work);
      applied = true;
    }
  }

  // Phase 3: filters.
  for (std::size_t i = 0; i < rule.atoms.size(); ++i) {
    if (done[i]) continue;
    Filter(work, rule.atoms[i]);
    SelectEqualNames(work);
  }

  // Phase 4: projection onto the head's tokens.
  Table result;
  std::vector<std::size_t> picked;
  std::string head = rule.head, token;
  do {
    token = Pop(head);
    for (std::size_t k = 0; k < work.header.size(); ++k)
      if (work.header[k] == token) {
        picked.push_back(k);
        result.header.push_back(token);
        break;
      }
  } while (!token.empty());
  for (const Row& row : work.rows) {
    Row r;
    for (std::size_t k : picked) r.push_back(row[k]);
    result.rows.push_back(std::move(r));
  }

  // Phase 5: merge.
  head = rule.head;
  const std::string name = Pop(head);
  bool merged = false;
  for (Table& t : store) {
    if (t.name != name) continue;
    std::vector<Row> rows = result.rows;
    for (Row row : t.rows) {
      row.resize(result.header.size());
      rows.push_back(std::move(row));
    }
    t.header = result.header;
    t.rows = std::move(rows);
    merged = true;
  }
  if (!merged) {
    result.name = name;
    store.push_back(std::move(result));
  }
}

inline void Normalise(Table& t) {
  auto key = [](const Row& row) {
    std::string k;
    for (const std::string& c : row) k += c;
    return k;
  };
  std::stable_sort(t.rows.begin(), t.rows.end(),
                   [&](const Row& a, const Row& b) { return key(a) < key(b); });
  std::set<Row> later;
  std::vector<Row> kept;
  for (std::size_t i = t.rows.size(); i-- > 0;)
    if (later.insert(t.rows[i]).second) kept.push_back(t.rows[i]);
  std::reverse(kept.begin(), kept.end());
  t.rows = std::move(kept);
}

}  // namespace model

#endif  // KBEVAL_FUZZ_MODEL_H_
