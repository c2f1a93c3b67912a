// Cella: one text cell of a table, and SzovegTar, the store that owns the
// bytes of every cell.
//
// A cell is 8 bytes: a text of up to 7 bytes is held in the cell itself, a
// longer one as a pointer to its bytes and their length, packed into one
// word. A table of millions of rows costs 8 bytes per cell, a copy of a cell
// never touches its bytes, and short cells compare as words. Texts are byte
// strings: no character set, no terminator, NUL and bytes >= 128 are
// ordinary.
//
// Ownership: the bytes of a longer text live in SzovegTar, which only grows
// during a run (the knowledge-base file and the texts that rule evaluation
// makes), so a cell stays valid until SzovegTar::Urit().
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

#include "alap/allapot.h"
#include "alap/nagy_foglalo.h"

// What cells and the readers of their bytes assume of the machine, checked
// once at start by GepEllenoriz():
// - every user-space address fits in kCimBitek (48) bits: a cell keeps one
//   in the top 48 bits of its word. x86-64 (47 bits with 4-level paging;
//   5-level paging and arm64's 52-bit spaces hand out higher addresses only
//   to programs that ask for them) and aarch64 (48 bits) hold to this;
// - memory pages are at least kLapMin (4 KiB) bytes, so a load that stays
//   inside an aligned block of 4 KiB stays inside one page and never reaches
//   memory that is not there. Pages of 16 or 64 KiB (some aarch64 systems)
//   are multiples of 4 KiB and keep this true.
constexpr int kCimBitek = 48;
constexpr std::uintptr_t kLapMin = 4096;

// Success when the assumptions above hold on this machine; otherwise a
// message saying which does not, for the user.
Allapot GepEllenoriz();

// Whether short texts may be read with a load of 8 bytes that reaches past
// their end (never past the end of their 4 KiB block, so never into memory
// that is not there). The address, memory and thread sanitizers rightly
// object to such loads (the bytes past a text may belong to a block that
// was freed or that another thread writes); their builds read byte by byte.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KB_PONTOS_OLVASAS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define KB_PONTOS_OLVASAS 1
#endif
#endif

// The first min(n, 8) bytes at `p`, the first byte lowest (as they lie in
// memory), the rest zero.
inline std::uint64_t Bajtok8(const char* p, std::size_t n) {
  std::uint64_t v;
  if (n >= 8) {
    std::memcpy(&v, p, 8);
    return v;
  }
  if (n == 0) return 0;
#ifndef KB_PONTOS_OLVASAS
  if ((reinterpret_cast<std::uintptr_t>(p) & (kLapMin - 1)) <= kLapMin - 8) {
    std::memcpy(&v, p, 8);
    return v & (~std::uint64_t{0} >> (64 - 8 * n));
  }
#endif
  v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

class Cella {
 public:
  // The empty text.
  Cella() = default;

  // A cell for bytes that SzovegTar owns (or that otherwise outlive every
  // table holding the cell). REQUIRES: the bytes stay put for the whole run.
  // Texts of 1 to 7 bytes are copied into the cell itself.
  static Cella Tarolt(std::string_view szoveg) {
    Cella c;
    const std::size_t n = szoveg.size();
    if (n - 1 < kRovidMax) {
      c.szo_ = (Bajtok8(szoveg.data(), n) << 8) | (n << 1) | 1;
    } else if (n != 0) {
      c.szo_ = HosszuCella(szoveg);
    }
    return c;
  }

  // The cell's bytes. A short text lives in the cell: the view points into
  // this object, so it is for lvalues only (a view of a temporary would
  // dangle).
  std::string_view Szoveg() const& {
    if (szo_ & 1) return std::string_view(reinterpret_cast<const char*>(&szo_) + 1, (szo_ >> 1) & 7);
    const std::uint64_t hossz = (szo_ >> 1) & kHosszMaszk;
    const char* p = reinterpret_cast<const char*>(szo_ >> kCimEltolas);
    if (hossz != kHosszu) return std::string_view(p, hossz);
    return *reinterpret_cast<const std::string_view*>(p);
  }
  std::string_view Szoveg() const&& = delete;

  bool Ures_e() const { return szo_ == 0; }

  // The text's length, Szoveg().size(), mostly from the word alone.
  std::size_t Hossz() const {
    const std::uint64_t hossz = (szo_ >> 1) & ((szo_ & 1) ? 7 : kHosszMaszk);
    if (hossz == kHosszu) [[unlikely]] return Szoveg().size();
    return hossz;
  }

  // Whether the text (empty, or of 1 to 7 bytes) is all in the word; then
  // Szo() stands for the text exactly: equal such texts, equal words.
  bool Rovid_e() const { return (szo_ & 1) != 0 || szo_ == 0; }
  std::uint64_t Szo() const { return szo_; }

  // Whether the text is 1 to 7 digits (0-9) held in the word; if so,
  // `ertek` is the number they write, read from the word at once (eight
  // bytes a step, where a loop over the digits takes one).
  bool RovidSzam(std::int32_t& ertek) const {
    if ((szo_ & 1) == 0) return false;
    const unsigned n = (szo_ >> 1) & 7;
    const std::uint64_t maszk = (std::uint64_t{1} << (8 * n)) - 1;
    const std::uint64_t v = (szo_ >> 8) & maszk;  // the first digit lowest
    const std::uint64_t harmincak = 0x3030303030303030ULL & maszk;
    // Every byte 0x30 to 0x39: the high half 3, and still 3 after 6 more.
    if ((v & 0xF0F0F0F0F0F0F0F0ULL) != harmincak ||
        ((v + (0x0606060606060606ULL & maszk)) & 0xF0F0F0F0F0F0F0F0ULL) != harmincak)
      return false;
    // The digits at the high end, zero digits before them; then pairs,
    // fours and eights of digits are joined.
    std::uint64_t d = (v - harmincak) << (8 * (8 - n));
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFULL;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFULL;
    d = (d * 10000 + (d >> 32)) & 0xFFFFFFFFULL;
    ertek = static_cast<std::int32_t>(d);
    return true;
  }

  // A 64-bit hash of the text: equal texts give equal hashes.
  inline std::uint64_t Hash() const;

  // The first 8 bytes of the text, big-endian (the first byte highest),
  // zero-padded.
  std::uint64_t Eleje8() const {
    if (szo_ & 1) return __builtin_bswap64(szo_) << 8;
    const std::string_view sz = Szoveg();
    return __builtin_bswap64(Bajtok8(sz.data(), sz.size()));
  }

  // Same length and bytes. A text of 1 to 7 bytes is always held in the
  // cell, the same way, so such cells are equal exactly when their words
  // are.
  friend bool operator==(const Cella& a, const Cella& b) {
    if (a.szo_ == b.szo_) return true;
    if (((a.szo_ | b.szo_) & 1) != 0 || a.szo_ == 0 || b.szo_ == 0) return false;
    const std::string_view x = a.Szoveg(), y = b.Szoveg();
    if (x.size() != y.size()) return false;
    if (x.size() <= 16) {  // most texts: two words, or a short loop, beat a call
      if (x.size() >= 8) {
        std::uint64_t u, v, w, z;
        std::memcpy(&u, x.data(), 8);
        std::memcpy(&v, y.data(), 8);
        std::memcpy(&w, x.data() + x.size() - 8, 8);
        std::memcpy(&z, y.data() + y.size() - 8, 8);
        return u == v && w == z;
      }
    }
    return std::memcmp(x.data(), y.data(), x.size()) == 0;
  }
  friend bool operator!=(const Cella& a, const Cella& b) { return !(a == b); }

 private:
  friend class SzovegTar;
  // The word: bit 0 set for a short text (1 to 7 bytes): its length in
  // bits 1-3, its bytes from the second byte of the word on, the rest zero.
  // Otherwise bits 1-15 hold the length, or kHosszu for a text of kHosszu
  // bytes or more, whose word then points to a string_view kept by
  // SzovegTar, and bits 16-63 the address (kCimBitek: user-space addresses
  // fit in 48 bits, checked at start). The empty text is the word 0.
  static constexpr std::size_t kRovidMax = 7;
  static constexpr int kCimEltolas = 64 - kCimBitek;
  static constexpr std::uint64_t kHosszMaszk = (1u << 15) - 1;
  static constexpr std::uint64_t kHosszu = kHosszMaszk;

  static std::uint64_t HosszuCella(std::string_view szoveg) {
    if (szoveg.size() >= kHosszu) [[unlikely]] return HatalmasCella(szoveg);
    const auto cim = reinterpret_cast<std::uint64_t>(szoveg.data());
    assert((cim >> (64 - kCimEltolas)) == 0);
    return (cim << kCimEltolas) | (szoveg.size() << 1);
  }
  static std::uint64_t HatalmasCella(std::string_view szoveg);

  std::uint64_t szo_ = 0;
};

static_assert(sizeof(Cella) == 8);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "short cells keep their bytes in a little-endian word");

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

std::uint64_t Cella::Hash() const {
  if (Rovid_e()) {
    __extension__ typedef unsigned __int128 Szo128;
    const Szo128 r = static_cast<Szo128>(szo_ ^ 0xa0761d6478bd642full) * 0xe7037ed1a0b428dbull;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  }
  return SzovegHash(Szoveg());
}

// Folds a cell's hash into the hash of a row's cells so far.
inline std::uint64_t HashKombinal(std::uint64_t h, std::uint64_t cella_hash) {
  return (h ^ cella_hash) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
}

// The owner of all cell bytes. Process-wide; grows only, until Urit().
// Cella::Tarolt may run on several threads at once (the reader cuts a large
// table among threads); the functions below are for one thread at a time.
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

  // Tells the system that the bytes [eleje, eleje + hossz) of a mapping
  // made by Lekepez() are not needed for a while: the whole pages among
  // them leave this process's memory and come back from the file, unchanged,
  // when a cell reads them again. Bytes that are not in such a mapping are
  // left alone.
  static void Elenged(const char* eleje, std::size_t hossz);
  // Whether Elenged() would let whole pages of [eleje, eleje + hossz) go.
  static bool Elengedheto(const char* eleje, std::size_t hossz);

  // Points the cells among cellak[0, db) whose bytes lie in
  // [regi, regi + hossz) at the same bytes in [uj, uj + hossz), a copy of
  // them. Cells of kHosszu bytes or more keep their bytes where they were.
  static void Athelyez(Cella* cellak, std::size_t db, const char* regi, std::size_t hossz, const char* uj);

  // Releases every text. REQUIRES: no cell made before is used again.
  static void Urit();

 private:
  friend class Cella;
  static const std::string_view* HosszuFelvesz(std::string_view szoveg);
};

#endif  // KBEVAL_CELLA_H_
