// The allocator of the large arrays.
#include "nagy_foglalo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Blocks just below, at and above the size that gets a mapping of its own,
// and well above: each is writable to its last byte, keeps what was written
// while the others come and go, and returns cleanly. The large ones start
// on a 2 MiB boundary, where huge pages can back them whole.
TEST(NagyFoglaloTest, BlocksOfEverySizeHoldTheirBytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::size_t meretek[] = {1, 4096, kMiB - 1, kMiB, kMiB + 1, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 37 * kMiB + 5};
  std::vector<std::pair<unsigned char*, std::size_t>> blokkok;
  for (std::size_t i = 0; i < std::size(meretek); ++i) {
    auto* p = static_cast<unsigned char*>(nagy_foglalo::Foglal(meretek[i]));
    std::memset(p, static_cast<int>(i + 1), meretek[i]);
#ifdef __linux__
    if (meretek[i] >= kMiB) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * kMiB), 0u) << meretek[i];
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

}  // namespace
