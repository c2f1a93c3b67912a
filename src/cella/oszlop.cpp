// The column helpers shared by the table and the machinery below it.
#include "cella/oszlop.h"

#include <limits>
#include <new>

std::size_t ListazhatoSorok(const OszlopNezet& t) {
  const std::size_t n = t.AdatSorok();
  if (n >= std::numeric_limits<Sorszam>::max()) throw std::bad_alloc();
  return n;
}

std::shared_ptr<OszlopAdat> FoglaltOszlop(std::size_t sorok) {
  auto uj = std::make_shared<OszlopAdat>();
  uj->reserve(sorok);
  return uj;
}

std::shared_ptr<OszlopAdat> Gyujt(const OszlopAdat& forras, const SorLista& sorok) {
  auto uj = FoglaltOszlop(sorok.size());
  const Cella* f = forras.data();
  const std::size_t n = sorok.size();
  constexpr std::size_t kElore = 16;  // rows picked out of order: fetch ahead
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kElore < n) __builtin_prefetch(f + sorok[i + kElore]);
    uj->push_back(f[sorok[i]]);
  }
  return uj;
}
