// Cella: one text cell of a table, and SzovegTar, the store that owns the
// bytes of every cell.
//
// A cell is 8 bytes: a pointer to its bytes and their length, packed into one
// word, so that a table of millions of rows costs 8 bytes per cell and a copy
// of a cell never touches its bytes. Texts are byte strings: no character set,
// no terminator, NUL and bytes >= 128 are ordinary.
//
// Ownership: a cell never owns its bytes. They live in SzovegTar, which only
// grows during a run (the knowledge-base file's buffer and the texts that rule
// evaluation makes), so a cell stays valid until SzovegTar::Urit().
#ifndef KBEVAL_CELLA_H_
#define KBEVAL_CELLA_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nagy_foglalo.h"

class Cella {
 public:
  // The empty text.
  Cella() = default;

  // A cell for bytes that SzovegTar owns (or that otherwise outlive every
  // table holding the cell). REQUIRES: the bytes stay put for the whole run.
  // Inline (defined below SzovegTar): the reader makes one per token.
  static Cella Tarolt(std::string_view szoveg);

  std::string_view Szoveg() const {
    const std::uint64_t hossz = szo_ & kHosszMaszk;
    const char* p = reinterpret_cast<const char*>(szo_ >> kHosszBitek);
    if (hossz != kHosszu) return std::string_view(p, hossz);
    return *reinterpret_cast<const std::string_view*>(p);
  }
  bool Ures_e() const { return (szo_ & kHosszMaszk) == 0; }

  // Same length and bytes. Equal words are a shortcut, not a requirement.
  friend bool operator==(Cella a, Cella b) {
    if (a.szo_ == b.szo_) return true;
    const std::string_view x = a.Szoveg(), y = b.Szoveg();
    if (x.size() != y.size()) return false;
    // Most cells are short: compare them here rather than through a call.
    // (An empty cell may have no address; memcmp must not see it.)
    if (x.size() <= 16) {
      for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i]) return false;
      return true;
    }
    return std::memcmp(x.data(), y.data(), x.size()) == 0;
  }
  friend bool operator!=(Cella a, Cella b) { return !(a == b); }

 private:
  friend class SzovegTar;
  // Low 16 bits: the length, or kHosszu for a text of kHosszu bytes or more,
  // whose word then points to a string_view kept by SzovegTar. High 48 bits:
  // the address (user-space addresses fit in 47 bits on the platforms we run).
  static constexpr int kHosszBitek = 16;
  static constexpr std::uint64_t kHosszMaszk = (1u << kHosszBitek) - 1;
  static constexpr std::uint64_t kHosszu = kHosszMaszk;

  std::uint64_t szo_ = 0;
};

// Byte-order comparison of texts: each byte as 0..255, a proper prefix first.
inline int SzovegHasonlit(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A 64-bit hash of a text; the same bytes give the same hash within a run.
// Inline: it runs once per cell in joins and de-duplication.
inline std::uint64_t SzovegHash(std::string_view szoveg) {
  __extension__ typedef unsigned __int128 Szo128;
  auto kever = [](std::uint64_t a, std::uint64_t b) {
    const Szo128 r = static_cast<Szo128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  };
  constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull;
  const char* p = szoveg.data();
  std::size_t n = szoveg.size();
  std::uint64_t h = k0 ^ (n * k1);
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    h = kever(h ^ v, k1);
  }
  if (n > 0) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    h = kever(h ^ v ^ (static_cast<std::uint64_t>(n) << 56), k0);
  }
  return kever(h, k1);
}

// The owner of all cell bytes. Process-wide; grows only, until Urit().
class SzovegTar {
 public:
  // Copies the text into the store and returns its cell.
  static Cella Felvesz(std::string_view szoveg);

  // Takes over a buffer (such as a whole knowledge-base file) whose bytes
  // cells may then point into. Returns its start; it never moves.
  static const char* Atvesz(NagyVektor<char> puffer);

  // Maps `meret` bytes of the open regular file `fd` read-only into memory
  // and keeps the mapping until Urit(); cells may point into it. Returns
  // nullptr when the file cannot be mapped (the caller then reads it).
  static const char* Lekepez(int fd, std::size_t meret);

  // Releases every text. REQUIRES: no cell made before is used again.
  static void Urit();

 private:
  friend class Cella;
  static const std::string_view* HosszuFelvesz(std::string_view szoveg);
};

inline Cella Cella::Tarolt(std::string_view szoveg) {
  Cella c;
  if (szoveg.empty()) return c;
  if (szoveg.size() >= kHosszu) [[unlikely]] {
    const std::string_view* rekord = SzovegTar::HosszuFelvesz(szoveg);
    c.szo_ = (reinterpret_cast<std::uint64_t>(rekord) << kHosszBitek) | kHosszu;
  } else {
    const auto cim = reinterpret_cast<std::uint64_t>(szoveg.data());
    assert((cim >> (64 - kHosszBitek)) == 0);
    c.szo_ = (cim << kHosszBitek) | szoveg.size();
  }
  return c;
}

#endif  // KBEVAL_CELLA_H_
