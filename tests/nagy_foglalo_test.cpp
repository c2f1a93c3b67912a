// The allocator of the large arrays.
#include "alap/nagy_foglalo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace {

// Blocks just below, at and above the size that gets a mapping of its own,
// around a huge page, and well above: each is writable to its last byte,
// keeps what was written while the others come and go, and returns
// cleanly. Those of a huge page or more start less than 4 KiB past a 2 MiB
// boundary, where huge pages can back them whole, and on a 64-byte one.
TEST(NagyFoglaloTest, BlocksOfEverySizeHoldTheirBytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20, kKiB = 1024;
  const std::size_t meretek[] = {1,       4096,        128 * kKiB - 1, 128 * kKiB,      128 * kKiB + 1,
                                 kMiB,    kMiB + 1,    2 * kMiB - 1,   2 * kMiB,        2 * kMiB + 1,
                                 37 * kMiB + 5};
  std::vector<std::pair<unsigned char*, std::size_t>> blokkok;
  for (std::size_t i = 0; i < std::size(meretek); ++i) {
    auto* p = static_cast<unsigned char*>(nagy_foglalo::Foglal(meretek[i]));
    std::memset(p, static_cast<int>(i + 1), meretek[i]);
#ifdef __linux__
    if (meretek[i] >= 2 * kMiB) {
      EXPECT_LT(reinterpret_cast<std::uintptr_t>(p) % (2 * kMiB), 4096u) << meretek[i];
    }
    if (meretek[i] >= 128 * kKiB) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << meretek[i];
    }
#endif
    blokkok.emplace_back(p, meretek[i]);
  }
  for (std::size_t i = 0; i < blokkok.size(); ++i) {
    const auto [p, n] = blokkok[i];
    EXPECT_EQ(p[0], i + 1) << n;
    EXPECT_EQ(p[n / 2], i + 1) << n;
    EXPECT_EQ(p[n - 1], i + 1) << n;
    nagy_foglalo::Felszabadit(p, n);
  }
  NagyVektor<std::uint32_t> v;
  for (std::uint32_t i = 0; i < 3'000'000; ++i) v.push_back(i);  // grows through both kinds of block
  EXPECT_EQ(v[2'999'999], 2'999'999u);
}

// The columns of a table are blocks of one size taken one after another:
// where their mappings have room past the end, they start at different
// offsets in their pages, so that the cells of one row do not all share a
// cache set. A block that fills its mapping exactly starts at the mapping.
TEST(NagyFoglaloTest, BlocksOfOneSizeStartAtDifferentOffsets) {
#ifdef __linux__
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Room past the end: 2 MiB less 3 KiB, and most of a small page.
  for (const std::size_t n : {std::size_t{128'000'000}, 3 * kMiB + 8, std::size_t{4096 * 48 + 100}}) {
    std::vector<void*> oszlopok;
    std::vector<std::uintptr_t> eltolasok;
    for (int k = 0; k < 4; ++k) {
      oszlopok.push_back(nagy_foglalo::Foglal(n));
      eltolasok.push_back(reinterpret_cast<std::uintptr_t>(oszlopok.back()) % 4096);
    }
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) EXPECT_NE(eltolasok[a], eltolasok[b]) << n;
    for (void* p : oszlopok) nagy_foglalo::Felszabadit(p, n);
  }
  for (int k = 0; k < 3; ++k) {
    void* p = nagy_foglalo::Foglal(4 * kMiB);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * kMiB), 0u);
    nagy_foglalo::Felszabadit(p, 4 * kMiB);
  }
  nagy_foglalo::Visszaad();
#endif
}

// Blocks taken and freed at random, of sizes from 128 KiB to 24 MiB (small
// ones mapped where the system puts them, large ones aligned): the memory of
// freed ones is kept, split and joined again for later blocks, its huge
// pages moved into blocks that no kept range holds, and given back now and
// then. No two live blocks may share a byte: each holds its own mark from
// first to last byte.
TEST(NagyFoglaloTest, KeptMemoryNeverServesTwoLiveBlocks) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::mt19937 g(11);
  struct Blokk {
    unsigned char* p;
    std::size_t n;
    unsigned char jel;
  };
  std::vector<Blokk> elok;
  auto ellenoriz = [&] {
    for (const Blokk& b : elok)
      for (std::size_t i = 0; i < b.n; i += 4096) ASSERT_EQ(b.p[i], b.jel) << b.n;
    for (const Blokk& b : elok) ASSERT_EQ(b.p[b.n - 1], b.jel) << b.n;
  };
  for (int lepes = 0; lepes < 400; ++lepes) {
    if (elok.size() < 6 && (elok.empty() || g() % 3 != 0)) {
      const std::size_t fajta = g() % 6;
      const std::size_t n = fajta < 2 ? (128 << 10) + g() % kMiB
                            : fajta < 5 ? kMiB + g() % (8 * kMiB)
                                        : 12 * kMiB + g() % (12 * kMiB);
      auto* p = static_cast<unsigned char*>(nagy_foglalo::Foglal(n));
      const auto jel = static_cast<unsigned char>(1 + lepes % 250);
      std::memset(p, jel, n);
      elok.push_back({p, n, jel});
    } else {
      const std::size_t i = g() % elok.size();
      nagy_foglalo::Felszabadit(elok[i].p, elok[i].n);
      elok.erase(elok.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (lepes % 97 == 0) nagy_foglalo::Visszaad();
    ellenoriz();
    if (HasFatalFailure()) return;
  }
  for (const Blokk& b : elok) nagy_foglalo::Felszabadit(b.p, b.n);
  nagy_foglalo::Visszaad();
}

}  // namespace
