// Building small tables from literal texts, for tests.
#ifndef KBEVAL_TESTS_TABLA_HELPERS_H_
#define KBEVAL_TESTS_TABLA_HELPERS_H_

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "cella/cella.h"
#include "tabla/tabla.h"

// A table with the given header and data rows; every row must have as many
// cells as the header.
inline Tabla Keszit(const std::vector<std::string>& fejlec,
                    const std::vector<std::vector<std::string>>& sorok,
                    const std::string& nev = "") {
  Tabla t;
  t.nev = nev;
  t.sor_szam = 1 + static_cast<std::int64_t>(sorok.size());
  for (std::size_t k = 0; k < fejlec.size(); ++k) {
    auto adat = std::make_shared<OszlopAdat>();
    for (const auto& sor : sorok) adat->push_back(SzovegTar::Felvesz(sor.at(k)));
    t.OszlopHozzaad(SzovegTar::Felvesz(fejlec[k]), std::move(adat));
  }
  return t;
}

// A table of `sorok` data rows and no columns.
inline Tabla OszlopNelkul(std::int64_t sorok) {
  Tabla t;
  t.sor_szam = 1 + sorok;
  return t;
}

// Where two long texts first differ, as "line N: A | B" (gtest's diff of
// texts of megabytes would take too long).
inline std::string ElsoElteres(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t eleje = a.rfind('\n', i == 0 ? 0 : i - 1) + 1;
  const std::size_t sor = static_cast<std::size_t>(std::count(a.begin(), a.begin() + eleje, '\n')) + 1;
  auto sor_ki = [&](const std::string& x) { return x.substr(eleje, x.find('\n', eleje) - eleje); };
  return "line " + std::to_string(sor) + ": " + sor_ki(a) + " | " + sor_ki(b);
}

#endif  // KBEVAL_TESTS_TABLA_HELPERS_H_
