// The column helpers shared by the table and the machinery below it.
#include "cella/oszlop.h"

#include <algorithm>
#include <limits>
#include <new>

#include "alap/elotoltes.h"
#include "alap/szalak.h"

// Builds columns in one of two ways: reserved and then appended to, or made at full size with
// undefined cells that the slice callbacks must overwrite completely before anyone reads them.
std::size_t ListazhatoSorok(const OszlopNezet& t) {
  const std::size_t n = t.AdatSorok();
  // The count itself must stay below the largest Sorszam: 4294967294 rows pass, 4294967295 are
  // refused.
  if (n >= std::numeric_limits<Sorszam>::max()) throw std::bad_alloc();
  return n;
}

std::shared_ptr<OszlopAdat> FoglaltOszlop(std::size_t sorok) {
  auto uj = std::make_shared<OszlopAdat>();
  uj->reserve(sorok);
  return uj;
}

std::shared_ptr<OszlopAdat> NyersOszlop(std::size_t sorok) {
  return std::make_shared<OszlopAdat>(NyersVektor<Cella>(sorok));
}

std::shared_ptr<OszlopAdat> EgyformaOszlop(std::size_t sorok, Cella cella) {
  auto uj = NyersOszlop(sorok);
  SzeletenkentFuttat(sorok, 1 << 15,
                     [&](std::size_t eleje, std::size_t veg) { std::fill(uj->begin() + eleje, uj->begin() + veg, cella); });
  return uj;
}

void GyujtSzelet(const OszlopAdat& forras, const SorLista& sorok, OszlopAdat& cel, std::size_t eleje,
                 std::size_t veg) {
  constexpr std::size_t kElore = 16;  // rows picked out of order: fetch ahead
  const Cella* f = forras.data();
  for (std::size_t i = eleje; i < veg; ++i) {
    // The bound is the slice's end, so with 20 rows only i = 0 to 3 fetch ahead, for entries 16 to
    // 19.
    if (i + kElore < veg) Elotolt(f + sorok[i + kElore]);
    // Row numbers are not checked against forras; repeats are fine.
    cel[i] = f[sorok[i]];
  }
}

std::shared_ptr<OszlopAdat> Gyujt(const OszlopAdat& forras, const SorLista& sorok) {
  auto uj = NyersOszlop(sorok.size());
  SzeletenkentFuttat(sorok.size(), 1 << 14,
                     [&](std::size_t eleje, std::size_t veg) { GyujtSzelet(forras, sorok, *uj, eleje, veg); });
  return uj;
}
