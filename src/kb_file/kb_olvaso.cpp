// The knowledge-base reader: the file's lines into the rule store and its
// table blocks into the table store.
#include "kb_file/kb_olvaso.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "alap/elotoltes.h"
#include "alap/haladas.h"
#include "alap/szalak.h"
#include "tabla/store.h"
#include "text_split/text_split.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Where reads record the places of rules and tables; null unless asked.
Forras* forras_jegyzek = nullptr;
void (*tabla_kesz)(int) = nullptr;

// The start of the knowledge base being read, for the progress counter.
const char* olvasas_eleje = nullptr;

// Hands out the lines of a buffer: up to each "\n", without a "\r" directly
// before it; the bytes after the last "\n", if any, form a last line.
class SorOlvaso {
 public:
  SorOlvaso(const char* eleje, std::size_t hossz) : p_(eleje), vege_(eleje + hossz) {}

  bool Kovetkezo(std::string_view& sor) {
    if (p_ == vege_) return false;
    const char* lf = static_cast<const char*>(std::memchr(p_, '\n', vege_ - p_));
    if (lf == nullptr) {
      sor = std::string_view(p_, vege_ - p_);
      p_ = vege_;
      return true;
    }
    const char* sor_vege = (lf > p_ && lf[-1] == '\r') ? lf - 1 : lf;
    sor = std::string_view(p_, sor_vege - p_);
    p_ = lf + 1;
    return true;
  }

  // The start of the next line (or the end), for readers that scan the
  // bytes themselves and then continue at Ugrik(p), p a line start.
  const char* Hely() const { return p_; }
  const char* Vege() const { return vege_; }
  void Ugrik(const char* p) { p_ = p; }

 private:
  const char* p_;
  const char* vege_;
};

// Cuts a line into its tokens at every ",", "(" and ")", as repeated pops
// with Szetvag until the rest is empty: a delimiter at the very end gives
// no empty last token. Calls fn(index, token) for each.
template <class Fn>
int Tokenek(std::string_view sor, Fn fn) {
  int db = 0;
  std::size_t eleje = 0;
  const std::size_t n = sor.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (Hatarolo_e(sor[i])) {
      fn(db++, sor.substr(eleje, i - eleje));
      eleje = i + 1;
    }
  }
  if (eleje < n || db == 0) fn(db++, sor.substr(eleje));
  return db;
}

// Scanning a table block's data lines 64 bytes at a time: a bit mask per
// step marks the bytes of interest, and the loops visit only the set bits.

// The 64 bytes from `q` when that many remain before `vege`; otherwise the
// rest copied into `tartalek` and padded with NUL bytes, which none of the
// masks below marks.
inline const char* Olvashato64(const char* q, const char* vege, char (&tartalek)[64]) {
  if (vege - q >= 64) return q;
  std::memset(tartalek, 0, sizeof tartalek);
  std::memcpy(tartalek, q, static_cast<std::size_t>(vege - q));
  return tartalek;
}

#if defined(__SSE2__)
inline std::uint64_t Maszk16(__m128i talalat, int darab) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(talalat)))
         << (16 * darab);
}
#endif

// Bit i set: byte p[i] is ",", "(", ")" or "\n".
inline std::uint64_t HataroloMaszk(const char* p) {
#if defined(__SSE2__)
  const __m128i vesszo = _mm_set1_epi8(','), zarojel = _mm_set1_epi8(')');
  const __m128i ujsor = _mm_set1_epi8('\n'), egy = _mm_set1_epi8(1);
  std::uint64_t m = 0;
  for (int j = 0; j < 4; ++j) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
    // "(" and ")" differ in the lowest bit only.
    const __m128i x = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, vesszo), _mm_cmpeq_epi8(_mm_or_si128(v, egy), zarojel)),
        _mm_cmpeq_epi8(v, ujsor));
    m |= Maszk16(x, j);
  }
  return m;
#else
  std::uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= std::uint64_t{Hatarolo_e(p[i]) || p[i] == '\n'} << i;
  return m;
#endif
}

// Bits of the "\n" bytes (ujsor) and of the "\r" bytes (kocsi) of p[0..63].
inline void SorvegMaszk(const char* p, std::uint64_t& ujsor, std::uint64_t& kocsi) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  ujsor = kocsi = 0;
  for (int j = 0; j < 4; ++j) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
    ujsor |= Maszk16(_mm_cmpeq_epi8(v, lf), j);
    kocsi |= Maszk16(_mm_cmpeq_epi8(v, cr), j);
  }
#else
  ujsor = kocsi = 0;
  for (int i = 0; i < 64; ++i) {
    ujsor |= std::uint64_t{p[i] == '\n'} << i;
    kocsi |= std::uint64_t{p[i] == '\r'} << i;
  }
#endif
}

// How far the scans fetch ahead: the hardware's own prefetch stops at the
// 4 KiB page boundary, and the file is mapped in such pages.
constexpr std::ptrdiff_t kElore = 1024;

// True when no line, or an empty one ("\n" or "\r\n"), starts at `p`.
inline bool BlokkVege_e(const char* p, const char* vege) {
  return p == vege || *p == '\n' || (*p == '\r' && vege - p > 1 && p[1] == '\n');
}

// Large table blocks are read by several threads, each a stretch of whole
// lines; the line count marks a line start every kJelKoz bytes or so, with
// its row, where stretches may begin.
constexpr std::size_t kJelKoz = std::size_t{1} << 18;
using SorJel = std::pair<const char*, std::size_t>;  // a line start and its row

// The "\n" bytes of the stretch [a, b) of a block whose bytes end at
// `vege`, up to the first one that ends the block (an empty line, or
// nothing, follows it). With `jelol`, line starts inside are marked, with
// their row counted from a.
struct Szamlalas {
  std::size_t db = 0;
  bool vege = false;  // the block ends in the stretch, after its db-th "\n"
  std::vector<SorJel> jelek;
};

void SorvegeketSzamol(const char* a, const char* b, const char* vege, bool jelol, Szamlalas& sz) {
  std::size_t db = 0;
  const char* kovetkezo_jel = jelol ? a + kJelKoz : b;
  char tartalek[64];
  for (const char* q = a; q < b; q += 64) {
    if (b - q > kElore) Elotolt(q + kElore);
    std::uint64_t ujsor, kocsi;
    SorvegMaszk(Olvashato64(q, b, tartalek), ujsor, kocsi);
    // Only a "\n" followed by "\n" or "\r" can end the block; the byte after
    // the last one of the step, and the last step, are checked one by one.
    const bool gyanus = (ujsor & ((ujsor >> 1) | (kocsi >> 1) | (1ull << 63))) != 0;
    if (!gyanus && b - q > 64) {
      if (q >= kovetkezo_jel && ujsor != 0) [[unlikely]] {
        // The line after the step's first "\n" starts inside the step.
        sz.jelek.emplace_back(q + std::countr_zero(ujsor) + 1, db + 1);
        kovetkezo_jel = q + kJelKoz;
      }
      db += static_cast<std::size_t>(std::popcount(ujsor));
      continue;
    }
    for (; ujsor != 0; ujsor &= ujsor - 1) {
      ++db;
      const char* kovetkezo_sor = q + std::countr_zero(ujsor) + 1;
      if (BlokkVege_e(kovetkezo_sor, vege)) {
        sz.db = db;
        sz.vege = true;
        return;
      }
      // Marked here too when one is due: in a block whose lines all have
      // 2, 4, 8, 16, 32 or 64 bytes, every step has a "\n" as its last
      // byte and comes this way, and a block without marks is read by
      // one thread.
      if (q >= kovetkezo_jel && kovetkezo_sor < b) {
        sz.jelek.emplace_back(kovetkezo_sor, db);
        kovetkezo_jel = q + kJelKoz;
      }
    }
  }
  sz.db = db;
}

// Counting runs in stretches of this many bytes: the first one alone, so
// that a small block costs no more than its bytes, and then a few per
// thread side by side (a block ending early in a round wastes the rest of
// that round's stretches).
constexpr std::size_t kSzamlaloDarab = std::size_t{1} << 20;

// The number of lines SorOlvaso hands out from the line start `p` before
// an empty line or the end. With `jelek`, marks line starts inside the
// block (none at `p`), in order, and counts on every thread.
std::size_t SorokSzama(const char* p, const char* vege, std::vector<SorJel>* jelek) {
  if (BlokkVege_e(p, vege)) return 0;
  std::size_t db = 0;
  std::size_t darabok = 1;
  for (const char* q = p; q < vege;) {
    const auto maradt = static_cast<std::size_t>(vege - q);
    const std::size_t n = std::min(darabok, (maradt + kSzamlaloDarab - 1) / kSzamlaloDarab);
    std::vector<Szamlalas> eredmeny(n);
    MunkakFuttat(n, [&](std::size_t i) {
      const char* a = q + i * kSzamlaloDarab;
      const char* b = maradt - i * kSzamlaloDarab > kSzamlaloDarab ? a + kSzamlaloDarab : vege;
      SorvegeketSzamol(a, b, vege, jelek != nullptr, eredmeny[i]);
    });
    for (const Szamlalas& sz : eredmeny) {
      for (const auto& [hol, sor] : sz.jelek) jelek->emplace_back(hol, db + sor);
      db += sz.db;
      if (sz.vege) return db;
    }
    q = n * kSzamlaloDarab < maradt ? q + n * kSzamlaloDarab : vege;
    if (jelek != nullptr) darabok = 2 * static_cast<std::size_t>(SzalSzam());
  }
  return db + 1;  // a last line without "\n"
}

void SzabalyOlvas(std::string_view sor) {
  Szabaly szabaly;
  std::string torzs;
  SzabalySzet(std::string(sor), szabaly.fej, torzs);
  do {
    Torzs atom;
    TorzsSzet(torzs, atom.szoveg);
    szabaly.torzs.push_back(std::move(atom));
  } while (!torzs.empty());
  szabaly.torzs_szam = static_cast<int>(szabaly.torzs.size());
  szabalyok.push_back(std::move(szabaly));
  ++szabaly_szam;
  if (forras_jegyzek != nullptr) forras_jegyzek->szabaly_sorok.emplace_back(sor);
}

// Short texts are held by their cells. A block of the file whose cells are
// mostly short is not read again once read: its pages need not stay in
// memory (they come back from the file for the few long cells). A block
// whose long texts make up between an eighth and two thirds of its bytes
// (judged by its first kMinta bytes) has them copied while it is read,
// packed, and its pages go too: a third or more of them saved, for a copy
// made while the bytes are at hand. A block of long texts stays, since its
// cells will read it all again (a large one moved to huge pages: see
// BlokkotAthelyez). Blocks smaller than kElengedes stay: giving
// back a few pages costs more than keeping them.
constexpr std::size_t kElengedes = std::size_t{1} << 20;
constexpr std::size_t kMinta = std::size_t{64} << 10;

// Texts of this many bytes or more are not copied: they are rare, and a
// block of them is mostly their bytes.
constexpr std::size_t kMasolMax = 4096;

// Whether the long texts of the block whose data lines start at `p` are to
// be copied, by its first kMinta bytes (`vege`: the end of the input).
bool HosszuakatMasolja(const char* p, const char* vege) {
  const char* const ig = p + std::min<std::size_t>(kMinta, static_cast<std::size_t>(vege - p));
  std::size_t hosszu = 0;
  const char* eleje = p;
  for (const char* q = p; q < ig; ++q) {
    if (*q != ',' && *q != '\n' && *q != '(' && *q != ')') continue;
    if (q - eleje > 7) hosszu += static_cast<std::size_t>(q - eleje);
    eleje = q + 1;
  }
  const auto n = static_cast<std::size_t>(ig - p);
  return hosszu >= n / 8 && hosszu <= n / 3 * 2;
}

// Room for the long texts that reading copies, shared by the stretches
// read side by side: each takes pieces of kResz bytes (or of one text, if
// longer) out of buffers of kDarab bytes, which the store takes over as
// they are made. Nothing else may give the store buffers meanwhile.
class MasoltSzovegek {
 public:
  // A piece with room for `n` bytes and 16 past them: [first, second).
  std::pair<char*, char*> Resz(std::size_t n) {
    const std::size_t kell = std::max(kResz, n + 16);
    const std::lock_guard<std::mutex> lezarva(zar_);
    if (static_cast<std::size_t>(vege_ - hova_) < kell) {
      NagyVektor<char> darab(std::max(kDarab, kell));
      hova_ = darab.data();  // the store takes the buffer over: it stays put
      vege_ = hova_ + darab.size();
      SzovegTar::Atvesz(std::move(darab));
    }
    char* const p = hova_;
    hova_ += kell;
    return {p, p + kell};
  }

 private:
  static constexpr std::size_t kResz = std::size_t{64} << 10;
  static constexpr std::size_t kDarab = std::size_t{2} << 20;  // a huge page
  std::mutex zar_;
  char* hova_ = nullptr;
  char* vege_ = nullptr;
};

// A stretch of a table block's data lines: from the line start `eleje` up
// to `vege`, or to an empty line, which ends the block. Its lines are the
// rows from `elso_sor` on, `sorok` of them.
struct Szakasz {
  const char* eleje = nullptr;
  const char* vege = nullptr;
  std::size_t elso_sor = 0;
  std::size_t sorok = 0;
  std::size_t utolso_szelesseg = 0;  // the tokens of its last line
  std::size_t kint = 0;          // bytes of its texts of 8 bytes or more
  const char* tovabb = nullptr;  // after the empty line that ended it, if one did
  // Columns past the header's, made by its lines that are wider: its own
  // rows only.
  std::vector<std::shared_ptr<OszlopAdat>> tobblet;
};

// A block of long texts stays, and its cells read it again and again, out
// of order: sorted, joined, written. The file's pages are small ones, and
// such reads all over a block of hundreds of MiB miss the TLB on nearly
// every cell, a cost that grows faster than the block (on a virtual
// machine each miss walks two page tables, whose own entries no longer fit
// the caches): on a 570 MiB table of IRIs, four times the processor time
// of the same run on a copy in huge pages. So a block of kAthelyezes bytes
// or more is copied into memory of huge pages, its cells are pointed at the
// copy, and the file's pages go as they are copied, so the copy costs no
// more memory than they did. Smaller blocks are not moved: their page
// tables are smaller, and the copy's fresh pages cost more than it saves
// (a 143 MB block: the same user time, and the system's zeroing of the
// copy's pages on top).
constexpr std::size_t kAthelyezes = std::size_t{256} << 20;
std::size_t athelyezes_hatar = kAthelyezes;

// Copies the data lines [eleje, eleje + hossz) of a block to memory of the
// store's own and points the cells of `oszlopok` that lie in them at the
// copy.
void BlokkotAthelyez(const char* eleje, std::size_t hossz, const std::vector<std::shared_ptr<OszlopAdat>>& oszlopok) {
  // 16 bytes past the end: the loads of 8 and 16 bytes that read short
  // texts stay inside the copy.
  NagyVektor<char> puffer(hossz + 16);
  char* const uj = puffer.data();
  // Pieces end at 8 MiB boundaries of the source, whole pages each, let go
  // once copied.
  constexpr std::uintptr_t kDarab = std::uintptr_t{8} << 20;
  for (std::size_t kesz = 0; kesz < hossz;) {
    const auto cim = reinterpret_cast<std::uintptr_t>(eleje + kesz);
    const std::size_t db = std::min<std::size_t>(hossz - kesz, (cim / kDarab + 1) * kDarab - cim);
    std::memcpy(uj + kesz, eleje + kesz, db);
    SzovegTar::Elenged(eleje + kesz, db);
    kesz += db;
  }
  std::memset(uj + hossz, 0, 16);
  SzovegTar::Atvesz(std::move(puffer));
  const std::size_t sorok = oszlopok.empty() ? 0 : oszlopok.front()->size();
  SzeletenkentFuttat(sorok, std::size_t{1} << 16, [&](std::size_t tol, std::size_t ig) {
    for (const auto& o : oszlopok) SzovegTar::Athelyez(o->data() + tol, ig - tol, eleje, hossz, uj);
  });
}

// Reads a stretch into the columns `oszlopok` (of the whole block) and its
// own further columns. With `kJegyez`, the token count of every line goes
// to `hely`. The scan and the cutting follow SorOlvaso and Tokenek exactly,
// byte by byte.
template <bool kJegyez>
void SzakaszOlvas(Szakasz& sz, const std::vector<Cella*>& oszlopok, std::atomic<std::uint64_t>& olvasott,
                  TablaForras* hely, MasoltSzovegek* masolt) {
  // The columns from the stretch's first row on.
  std::vector<Cella*> cimek;
  for (Cella* o : oszlopok) cimek.push_back(o + sz.elso_sor);
  std::size_t s = 0;  // the row being read, within the stretch
  std::size_t k = 0;  // its next token's index
  Cella* const* cim = cimek.data();
  std::size_t szelesseg = cimek.size();
  // Copies a text of n bytes to the room taken from `masolt`; one of up to
  // 16 bytes as 16 (a fixed copy, where a copy of any length costs several
  // times as much), reading past it only within its 4 KiB block.
  char* hova = nullptr;
  char* hova_vege = nullptr;
  auto masol = [&](const char* a, std::size_t n) {
    if (static_cast<std::size_t>(hova_vege - hova) < n + 16) std::tie(hova, hova_vege) = masolt->Resz(n);
    if (n <= 16 && (reinterpret_cast<std::uintptr_t>(a) & (kLapMin - 1)) <= kLapMin - 16) {
      std::memcpy(hova, a, 16);
    } else {
      std::memcpy(hova, a, n);
    }
    const char* const p = hova;
    hova += n;
    return p;
  };
  auto tesz = [&](const char* a, const char* b) {
    if (k == szelesseg) [[unlikely]] {  // a line wider than every line before
      sz.tobblet.push_back(std::make_shared<OszlopAdat>(sz.sorok));
      cimek.push_back(sz.tobblet.back()->data());
      cim = cimek.data();
      szelesseg = cimek.size();
    }
    assert(s < sz.sorok);
    const auto n = static_cast<std::size_t>(b - a);
    if (n > 7) {
      sz.kint += n;
      if (masolt != nullptr && n < kMasolMax) a = masol(a, n);
    }
    cim[k++][s] = Cella::Tarolt(std::string_view(a, n));
  };

  const char* const kezdet = sz.eleje;
  const char* const vege = sz.vege;
  const char* sor_eleje = kezdet;  // of the current line
  const char* eleje = kezdet;      // of the current token
  char tartalek[64];
  for (const char* q = kezdet; q < vege; q += 64) {
    if (((q - kezdet) & ((1 << 20) - 1)) == 0 && q != kezdet)
      HaladasOlvasott(olvasott.fetch_add(1 << 20, std::memory_order_relaxed) + (1 << 20));
    for (std::uint64_t m = HataroloMaszk(Olvashato64(q, vege, tartalek)); m != 0; m &= m - 1) {
      const char* d = q + std::countr_zero(m);
      if (*d != '\n') {
        tesz(eleje, d);
        eleje = d + 1;
        continue;
      }
      const char* sor_vege = (d > sor_eleje && d[-1] == '\r') ? d - 1 : d;
      if (sor_vege == sor_eleje) {  // an empty line ends the block
        sz.tovabb = d + 1;
        assert(s == sz.sorok);
        return;
      }
      if (eleje < sor_vege || k == 0) tesz(eleje, sor_vege);
      sz.utolso_szelesseg = k;
      if constexpr (kJegyez) hely->tokenek.push_back(static_cast<int>(k));
      for (; k < szelesseg; ++k) cim[k][s] = Cella();  // no token reaches them
      k = 0;
      ++s;
      sor_eleje = eleje = d + 1;
    }
  }
  if (sor_eleje < vege) {  // a last line without "\n"
    if (eleje < vege || k == 0) tesz(eleje, vege);
    sz.utolso_szelesseg = k;
    if constexpr (kJegyez) hely->tokenek.push_back(static_cast<int>(k));
    for (; k < szelesseg; ++k) cim[k][s] = Cella();
    ++s;
  }
  assert(s == sz.sorok);
}

// One table block: the header line, then data lines up to an empty line or
// the end. The column count is that of the block's last line; cells that no
// token reaches are empty.
//
// The data lines are counted first (a fast scan), so every column is
// allocated once, at its final size, and not cleared; a token then goes
// straight to its row and column, and a line with fewer tokens empties the
// rest of its row. A large block is cut at line starts that the count
// marks into stretches read side by side; a column that only lines wider
// than the header reach is put together from the stretches' own afterwards.
// Returns how many bytes of the block's cells are texts of 8 bytes or more,
// and whether they were copied (given `masolt`, as HosszuakatMasolja says).
// With `kJegyez`, the token count of every data line goes to `hely` (a
// second instance, so that plain reads pay nothing; it reads in one
// stretch).
struct OlvasottBlokk {
  std::size_t kint = 0;
  bool masolt = false;
};

template <bool kJegyez>
OlvasottBlokk TablaOlvas(std::string_view fejsor, SorOlvaso& olvaso, TablaForras* hely, MasoltSzovegek* masolt) {
  std::vector<Cella> fejlec;
  std::string nev;
  Tokenek(fejsor, [&](int i, std::string_view t) {
    if (i == 0) nev.assign(t);
    else fejlec.push_back(Cella::Tarolt(t));
  });
  const char* const kezdet = olvaso.Hely();
  const char* const vege = olvaso.Vege();
  std::vector<SorJel> jelek;
  // Marks cut the block into stretches, read side by side; they also tell
  // whether its long texts are to be copied (on one thread too, which then
  // reads the stretches one by one).
  const bool tobb_szal = !kJegyez && (SzalSzam() > 1 || masolt != nullptr);
  const std::size_t sorok = SorokSzama(kezdet, vege, tobb_szal ? &jelek : nullptr);

  // The header's columns, left unwritten: the stretches write every cell
  // of their rows (and fault the fresh pages in side by side).
  std::vector<std::shared_ptr<OszlopAdat>> oszlopok;
  std::vector<Cella*> cimek;  // the data of each column
  for (std::size_t k = 0; k < fejlec.size(); ++k) {
    oszlopok.push_back(NyersOszlop(sorok));
    cimek.push_back(oszlopok.back()->data());
  }

  // The stretches: marks spread evenly, a few per thread.
  const std::size_t db = std::min(jelek.size() + 1, 4 * static_cast<std::size_t>(SzalSzam()));
  std::vector<Szakasz> szakaszok;
  for (std::size_t c = 0; c < db; ++c) {
    const SorJel jel = c == 0 ? SorJel(kezdet, 0) : jelek[c * (jelek.size() + 1) / db - 1];
    Szakasz& sz = szakaszok.emplace_back();
    sz.eleje = jel.first;
    sz.vege = vege;
    sz.elso_sor = jel.second;
    sz.utolso_szelesseg = fejlec.size();
    if (c > 0) {
      szakaszok[c - 1].vege = jel.first;
      szakaszok[c - 1].sorok = jel.second - szakaszok[c - 1].elso_sor;
    }
  }
  szakaszok.back().sorok = sorok - szakaszok.back().elso_sor;
  std::atomic<std::uint64_t> olvasott{static_cast<std::uint64_t>(kezdet - olvasas_eleje)};
  // Copying pays in a block of kElengedes or more (the marks show it) whose
  // pages can go.
  const std::size_t jelolt = jelek.empty() ? 0 : static_cast<std::size_t>(jelek.back().first - kezdet);
  if (masolt != nullptr && (jelolt < kElengedes || !SzovegTar::Elengedheto(kezdet, jelolt) ||
                            !HosszuakatMasolja(kezdet, vege)))
    masolt = nullptr;
  MunkakFuttat(db, [&](std::size_t c) { SzakaszOlvas<kJegyez>(szakaszok[c], cimek, olvasott, hely, masolt); });
  olvaso.Ugrik(szakaszok.back().tovabb != nullptr ? szakaszok.back().tovabb : vege);

  std::size_t kint = 0;
  const std::size_t fej = fejlec.size();
  for (const Szakasz& sz : szakaszok) {
    kint += sz.kint;
    for (std::size_t j = 0; j < sz.tobblet.size(); ++j) {
      if (fej + j == oszlopok.size()) {
        fejlec.emplace_back();
        oszlopok.push_back(db == 1 ? sz.tobblet[j] : std::make_shared<OszlopAdat>(sorok));
      }
      if (db > 1) std::copy(sz.tobblet[j]->begin(), sz.tobblet[j]->end(), oszlopok[fej + j]->begin() + sz.elso_sor);
    }
  }
  const std::size_t utolso_szelesseg = szakaszok.back().utolso_szelesseg;
  const auto adat_hossz = static_cast<std::size_t>(olvaso.Hely() - kezdet);
  if (!kJegyez && masolt == nullptr && adat_hossz >= athelyezes_hatar && kint >= adat_hossz / 8 &&
      SzovegTar::Elengedheto(kezdet, adat_hossz))
    BlokkotAthelyez(kezdet, adat_hossz, oszlopok);

  Tabla t;
  t.sor_szam = 1 + static_cast<std::int64_t>(sorok);
  for (std::size_t j = 0; j < utolso_szelesseg; ++j) t.OszlopHozzaad(fejlec[j], std::move(oszlopok[j]));
  TablaFelvesz(nev, t);
  return {kint, masolt != nullptr};
}

void Feldolgoz(const char* eleje, std::size_t hossz) {
  olvasas_eleje = eleje;
  HaladasMeret(hossz);
  SorOlvaso olvaso(eleje, hossz);
  std::string_view sor;
  for (;;) {
    if (!olvaso.Kovetkezo(sor)) return;
    if (sor.empty()) break;
    SzabalyOlvas(sor);
  }
  int sorszam = szabaly_szam + 2;  // of the next header line, when recording
  MasoltSzovegek masolt;
  for (const char* blokk = olvaso.Hely(); olvaso.Kovetkezo(sor); blokk = olvaso.Hely()) {
    OlvasottBlokk olvasott;
    if (forras_jegyzek == nullptr) {
      olvasott = TablaOlvas<false>(sor, olvaso, nullptr, &masolt);
    } else {
      TablaForras hely;
      hely.fejsor = sorszam;
      hely.fejsor_szoveg.assign(sor);
      olvasott = TablaOlvas<true>(sor, olvaso, &hely, nullptr);
      // The header, the data lines and the empty line that ends the block.
      sorszam += 2 + static_cast<int>(hely.tokenek.size());
      forras_jegyzek->tablak.push_back(std::move(hely));
    }
    if (tabla_kesz != nullptr) tabla_kesz(tabla_szam - 1);
    HaladasOlvasott(static_cast<std::uint64_t>(olvaso.Hely() - eleje));
    const auto blokk_hossz = static_cast<std::size_t>(olvaso.Hely() - blokk);
    if (olvasott.masolt || (blokk_hossz >= kElengedes && olvasott.kint < blokk_hossz / 8))
      SzovegTar::Elenged(blokk, blokk_hossz);
  }
}

// The system's reason for the errno value `hibakod`, for messages.
std::string Ok(int hibakod) { return std::strerror(hibakod); }

}  // namespace

void ForrasJegyez(Forras* forras) { forras_jegyzek = forras; }

void TablaKeszJelez(void (*kesz)(int)) { tabla_kesz = kesz; }

void AthelyezesHatar(std::size_t bajtok) { athelyezes_hatar = bajtok > 0 ? bajtok : kAthelyezes; }

Allapot TudasbazisBeolvas(const std::string& fajlnev) {
  auto hiba = [&](int hibakod) {
    return Allapot::Hiba("A tudasbazis nem olvashato: " + fajlnev + " (" + Ok(hibakod) + ")");
  };
  const int fd = ::open(fajlnev.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return hiba(errno);
  struct stat st;
  std::size_t kapacitas = 1 << 16;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto meret = static_cast<std::size_t>(st.st_size);
    if (const char* lekepezve = SzovegTar::Lekepez(fd, meret)) {
      ::close(fd);
      Feldolgoz(lekepezve, meret);
      return Allapot::Jo();
    }
    kapacitas = meret + 1;  // +1 sees the end at once
  }
  NagyVektor<char> puffer(kapacitas);
  std::size_t hossz = 0;
  for (;;) {
    if (hossz == puffer.size()) puffer.resize(puffer.size() * 2);
    const ssize_t n = ::read(fd, puffer.data() + hossz, puffer.size() - hossz);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int hibakod = errno;
      ::close(fd);
      return hiba(hibakod);
    }
    if (n == 0) break;
    hossz += static_cast<std::size_t>(n);
  }
  ::close(fd);
  const char* eleje = SzovegTar::Atvesz(std::move(puffer));
  Feldolgoz(eleje, hossz);
  return Allapot::Jo();
}

void TudasbazisOlvas(std::string_view tartalom) {
  const char* eleje = SzovegTar::Atvesz(NagyVektor<char>(tartalom.begin(), tartalom.end()));
  Feldolgoz(eleje, tartalom.size());
}
