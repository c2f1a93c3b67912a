// Small random knowledge bases for differential tests: up to four rules of
// relation atoms, "=" atoms and filters over up to four tables of short
// cells, the shapes where evaluation's special cases meet.
#ifndef KBEVAL_TESTS_VELETLEN_KB_H_
#define KBEVAL_TESTS_VELETLEN_KB_H_

#include <random>
#include <string>
#include <vector>

// Writes a random knowledge base as text: zero to four rules, one per line, then an empty line,
// then one to three tables, each a header line, its rows and a closing empty line. Names,
// variables and values come from short lists, so rules often meet the same relation, repeat a
// variable or use a name without a table. Every choice is drawn from the caller's engine, which
// moves on with each call.
inline std::string VeletlenTudasbazis(std::mt19937& g) {
  const std::vector<std::string> ertekek = {"1", "2", "3", "10", "'a", "a", "0", "00"};
  const std::vector<std::string> valtozok = {"X", "Y", "Z", "W"};
  const std::vector<std::string> nevek = {"p", "q", "r", "s"};
  auto elem = [&](const std::vector<std::string>& v) { return v[g() % v.size()]; };
  // One term in six is a constant, the others are variables.
  auto tag = [&] { return g() % 6 == 0 ? elem(ertekek) : elem(valtozok); };
  std::string kb;
  for (int sz = g() % 5; sz > 0; --sz) {
    std::string fej = elem(nevek) + "(";
    // Counts down to 0, giving one to three terms with a comma after each but the last.
    for (int t = g() % 3; t >= 0; --t) fej += tag() + (t ? "," : "");
    std::vector<std::string> atomok;
    for (int a = 1 + g() % 4; a > 0; --a) {
      // Two in five atoms are relations, one is "=", two are filters.
      switch (g() % 5) {
        case 0:
        case 1: {
          std::string atom = elem(nevek) + "(";
          for (int t = g() % 3; t >= 0; --t) atom += tag() + (t ? "," : "");
          atomok.push_back(atom + ")");
          break;
        }
        case 2: atomok.push_back(elem(valtozok) + "=" + tag()); break;
        default: atomok.push_back(elem(valtozok) + (g() % 2 ? "<" : ">") + elem(ertekek)); break;
      }
    }
    std::string torzs;
    for (std::size_t a = 0; a < atomok.size(); ++a) torzs += (a ? "," : "") + atomok[a];
    kb += fej + ")<-" + torzs + "\n";
  }
  kb += "\n";
  for (int t = 1 + g() % 3; t > 0; --t) {
    const int oszlopok = 1 + g() % 3;
    kb += elem(nevek) + "(";
    for (int k = 0; k < oszlopok; ++k) kb += std::string(k ? "," : "") + "c" + std::to_string(k);
    kb += ")\n";
    for (int s = g() % 9; s > 0; --s) {
      // Cutting to one or two characters adds cells missing from the list, such as a lone
      // apostrophe from 'a.
      for (int k = 0; k < oszlopok; ++k) kb += (k ? "," : "") + elem(ertekek).substr(0, 1 + g() % 2);
      kb += "\n";
    }
    kb += "\n";
  }
  return kb;
}

#endif  // KBEVAL_TESTS_VELETLEN_KB_H_
