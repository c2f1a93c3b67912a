// Building small tables from literal texts, for tests.
#ifndef KBEVAL_TESTS_TABLA_HELPERS_H_
#define KBEVAL_TESTS_TABLA_HELPERS_H_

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

#endif  // KBEVAL_TESTS_TABLA_HELPERS_H_
