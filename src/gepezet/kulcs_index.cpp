// The building of the join's key index.
#include "gepezet/kulcs_index.h"

#include <utility>

KulcsIndex::KulcsIndex(Kulcs kulcs, std::size_t n) : kulcs_(std::move(kulcs)), kovetkezo_(n) {
  resz_bitek_ = 0;
  while (n >= 4 * Szeletek::kSzelet && (1 << resz_bitek_) < SzalSzam() && resz_bitek_ < 6) ++resz_bitek_;
  const std::size_t reszek = std::size_t{1} << resz_bitek_;
  // The hashes, and how many positions fall into each part, per slice.
  NagyVektor<std::uint64_t> kodok(n);
  const Szeletek szeletek(n);
  std::vector<std::vector<std::size_t>> meretek(szeletek.db, std::vector<std::size_t>(reszek, 0));
  szeletek.Futtat([&](std::size_t s, std::size_t eleje, std::size_t veg) {
    for (std::size_t i = eleje; i < veg; ++i) {
      kodok[i] = KodOf(KepOf(kulcs_, i));
      ++meretek[s][Resz(kodok[i])];
    }
  });
  for (std::size_t r = 0; r < reszek; ++r) {
    std::size_t db = 0;
    for (const auto& m : meretek) db += m[r];
    reszek_.emplace_back(db);
  }
  std::vector<char> egyedi(reszek, 1);
  // Each part takes its positions from the last to the first, putting
  // each in front of its key's chain: the chains come out in order.
  MunkakFuttat(reszek, [&](std::size_t r) {
    Resz_& resz = reszek_[r];
    constexpr std::size_t kT = SorIndex::kTavolsag;
    for (std::size_t i = n; i-- > 0;) {
      if (i >= kT && Resz(kodok[i - kT]) == r) __builtin_prefetch(&resz.helyek[resz.Kezdo(kodok[i - kT])]);
      const std::uint64_t kod = kodok[i];
      if (Resz(kod) != r) continue;
      const KulcsKep kep = KepOf(kulcs_, i);
      Hely& h = resz.helyek[resz.Hol(kod, kep, [&](Poz m) { return KulcsEgyenlo(kulcs_, m, kulcs_, i); })];
      if (h.elso == kNincs) {
        h = Hely{kep, static_cast<Poz>(i), 1};
        kovetkezo_[i] = kNincs;
      } else {
        kovetkezo_[i] = h.elso;
        h.elso = static_cast<Poz>(i);
        ++h.darab;
        egyedi[r] = 0;
      }
    }
  });
  egyedi_ = std::find(egyedi.begin(), egyedi.end(), 0) == egyedi.end();
  if (n <= kSzuroPoziciok) {
    // About 16 to 32 bits per position, in a power of two of words.
    szuro_bitek_ = 6;
    while ((std::size_t{1} << szuro_bitek_) < n / 4) ++szuro_bitek_;
    szuro_.assign(std::size_t{1} << szuro_bitek_, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t h = kodok[i] * kSzuroSzorzo;
      szuro_[h >> (64 - szuro_bitek_)] |= SzuroMaszk(h);
    }
  }
}
