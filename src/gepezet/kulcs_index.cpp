// The building of the join's key index.
#include "gepezet/kulcs_index.h"

#include <utility>

#include "alap/elotoltes.h"

bool KulcsIndex::Felvesz(Resz_& resz, const NagyVektor<std::uint64_t>& kodok, std::size_t i, Poz& kov) {
  const std::uint64_t kod = kodok[i];
  const KulcsKep kep = KepOf(kulcs_, i);
  Hely& h = resz.helyek[resz.Hol(kod, kep, [&](Poz m) { return KulcsEgyenlo(kulcs_, m, kulcs_, i); })];
  if (h.elso == kNincs) {
    h = Hely{kep, static_cast<Poz>(i), 1};
    kov = kNincs;
    return true;
  }
  kov = h.elso;
  h.elso = static_cast<Poz>(i);
  ++h.darab;
  return false;
}

KulcsIndex::KulcsIndex(Kulcs kulcs, std::size_t n) : kulcs_(std::move(kulcs)), kovetkezo_(n) {
  resz_bitek_ = 0;
  while (n >= 4 * Szeletek::kSzelet && (1 << resz_bitek_) < SzalSzam() && resz_bitek_ < 6) ++resz_bitek_;
  const std::size_t reszek = std::size_t{1} << resz_bitek_;
  // The hashes, and how many positions fall into each part, per slice
  // (counted in the slice's own array, written once: the slices' arrays
  // are small and lie side by side).
  NagyVektor<std::uint64_t> kodok(n);
  const Szeletek szeletek(n);
  std::vector<std::vector<std::size_t>> meretek(szeletek.db, std::vector<std::size_t>(reszek, 0));
  szeletek.Futtat([&](std::size_t sz, std::size_t eleje, std::size_t veg) {
    std::vector<std::size_t> db(reszek, 0);
    for (std::size_t i = eleje; i < veg; ++i) {
      kodok[i] = KodOf(KepOf(kulcs_, i));
      ++db[Resz(kodok[i])];
    }
    meretek[sz] = std::move(db);
  });
  // Where each part's positions start when they are listed part by part,
  // each part's from the last position to the first; and where a slice's
  // positions of each part start in that list (after the later slices').
  std::vector<std::size_t> kezdok(reszek, 0), resz_db(reszek, 0);
  for (std::size_t r = 0, eddig = 0; r < reszek; ++r) {
    for (const auto& m : meretek) resz_db[r] += m[r];
    kezdok[r] = eddig;
    eddig += resz_db[r];
  }
  // The parts' slots are made (filled as empty) on the threads that fill
  // them.
  reszek_.resize(reszek);
  MunkakFuttat(reszek, [&](std::size_t r) { reszek_[r] = Resz_(resz_db[r]); });
  std::vector<std::vector<std::size_t>> hol(szeletek.db);
  std::vector<std::size_t> utana = kezdok;
  for (std::size_t sz = szeletek.db; sz-- > 0;) {
    hol[sz] = utana;
    for (std::size_t r = 0; r < reszek; ++r) utana[r] += meretek[sz][r];
  }
  std::vector<char> egyedi(reszek, 1);
  // Each part takes its positions from the last to the first, putting
  // each in front of its key's chain: the chains come out in order.
  if (reszek == 1) {
    Resz_& resz = reszek_[0];
    constexpr std::size_t kT = SorIndex::kTavolsag;
    bool csak_egyedi = true;
    for (std::size_t i = n; i-- > 0;) {
      if (i >= kT) Elotolt(&resz.helyek[resz.Kezdo(kodok[i - kT])]);
      csak_egyedi &= Felvesz(resz, kodok, i, kovetkezo_[i]);
    }
    egyedi[0] = csak_egyedi;
  } else {
    // The parts' positions lie mixed. Each part reads its own from a list
    // of them, part by part (`sorban`), and writes their links one after
    // another into the same places of `lancok`; the slices then put the
    // links at their positions. So no part tests every position, and no
    // two threads write the same cache lines all the time.
    NagyVektor<Poz> sorban(n), lancok(n);
    // fn(i, j) for every position i with its place j in that list, the
    // slices side by side.
    auto bejar = [&](auto fn) {
      szeletek.Futtat([&](std::size_t sz, std::size_t eleje, std::size_t veg) {
        std::vector<std::size_t> p = hol[sz];
        for (std::size_t i = veg; i-- > eleje;) fn(i, p[Resz(kodok[i])]++);
      });
    };
    bejar([&](std::size_t i, std::size_t j) { sorban[j] = static_cast<Poz>(i); });
    MunkakFuttat(reszek, [&](std::size_t r) {
      Resz_& resz = reszek_[r];
      const std::size_t eleje = kezdok[r], veg = r + 1 < reszek ? kezdok[r + 1] : n;
      constexpr std::size_t kT = SorIndex::kTavolsag;
      bool csak_egyedi = true;
      for (std::size_t j = eleje; j < veg; ++j) {
        if (j + kT < veg) Elotolt(&resz.helyek[resz.Kezdo(kodok[sorban[j + kT]])]);
        csak_egyedi &= Felvesz(resz, kodok, sorban[j], lancok[j]);
      }
      egyedi[r] = csak_egyedi;
    });
    bejar([&](std::size_t i, std::size_t j) { kovetkezo_[i] = lancok[j]; });
  }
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
