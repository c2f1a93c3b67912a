// Reader and writer of the knowledge-base format.
#include "kb_file/kb_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "alap/haladas.h"
#include "alap/szalak.h"
#include "tabla/store.h"
#include "text_split/text_split.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// ---- Reading ----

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
    if (b - q > kElore) __builtin_prefetch(q + kElore);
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
      if (BlokkVege_e(q + std::countr_zero(ujsor) + 1, vege)) {
        sz.db = db;
        sz.vege = true;
        return;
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
// cells will read it all again. Blocks smaller than kElengedes stay: giving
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
      k = 0;
      ++s;
      sor_eleje = eleje = d + 1;
    }
  }
  if (sor_eleje < vege) {  // a last line without "\n"
    if (eleje < vege || k == 0) tesz(eleje, vege);
    sz.utolso_szelesseg = k;
    if constexpr (kJegyez) hely->tokenek.push_back(static_cast<int>(k));
    ++s;
  }
  assert(s == sz.sorok);
}

// One table block: the header line, then data lines up to an empty line or
// the end. The column count is that of the block's last line; cells that no
// token reaches are empty.
//
// The data lines are counted first (a fast scan), so every column is
// allocated once, at its final size, with all cells empty; a token then goes
// straight to its row and column, and a line with fewer tokens leaves the
// rest of its row empty. A large block is cut at line starts that the count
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

  std::vector<std::shared_ptr<OszlopAdat>> oszlopok;
  std::vector<Cella*> cimek;  // the data of each column
  for (std::size_t k = 0; k < fejlec.size(); ++k) {
    oszlopok.push_back(std::make_shared<OszlopAdat>(sorok));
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

std::string Ok(int hibakod) { return std::strerror(hibakod); }

// The temporary name that the result has while it is written or renamed,
// for IdeiglenesTorol(): a folder descriptor (or AT_FDCWD) and a path
// relative to it, in a fixed buffer. A signal handler may read them at any
// moment, so they change only while the stopping signals are blocked.
int ideiglenes_mappa = AT_FDCWD;
char ideiglenes_nev[4096];

// REQUIRES: the stopping signals are blocked (a JelzesZar is alive).
void IdeiglenesJegyez(int mappa, const std::string& nev) {
  ideiglenes_nev[0] = '\0';
  ideiglenes_mappa = mappa;
  if (nev.size() < sizeof ideiglenes_nev) std::memcpy(ideiglenes_nev, nev.c_str(), nev.size() + 1);
}

// ---- Writing ----

// Whether the writer may read up to 16 bytes from a cell's start however
// short the cell is (see KB_PONTOS_OLVASAS: sanitizer builds copy exactly).
#if defined(__SSE2__) && !defined(KB_PONTOS_OLVASAS)
#define KB_TULOLVAS 1
#else
#define KB_TULOLVAS 0
#endif

// Collects output in blocks of `meret` bytes (large ones for files) and
// hands each full block to a sink.
class Kimeno {
 public:
  explicit Kimeno(std::function<void(std::string_view)> nyelo, std::size_t meret = 1 << 20)
      : nyelo_(std::move(nyelo)), puffer_(meret), p_(puffer_.data()), vege_(p_ + meret) {}
  void Ir(std::string_view sz) {
    if (sz.size() > static_cast<std::size_t>(vege_ - p_)) {
      Urit();
      if (sz.size() > puffer_.size()) {
        nyelo_(sz);
        return;
      }
    }
    if (sz.size() <= 16) {  // most cells: a short loop beats a call
      for (char c : sz) *p_++ = c;
      return;
    }
    std::memcpy(p_, sz.data(), sz.size());
    p_ += sz.size();
  }
  void Ir(char c) {
    if (p_ == vege_) Urit();
    *p_++ = c;
  }
  // A cell's text and the separator after it. Most cells are short: one
  // 16-byte copy moves them, when the buffer has room for it and the 16
  // bytes from the text's start lie in one page (they may run past the
  // text, which can end right at the end of the mapped file, but never into
  // the next page).
  void CellaIr(std::string_view sz, char utana) {
#if KB_TULOLVAS
    const auto cim = reinterpret_cast<std::uintptr_t>(sz.data());
    if (sz.size() - 1 < 16 && vege_ - p_ > 16 && (cim & (kLapMin - 1)) <= kLapMin - 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p_),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(sz.data())));
      p_ += sz.size();
      *p_++ = utana;
      return;
    }
#endif
    Ir(sz);
    Ir(utana);
  }
  void Urit() {
    if (p_ != puffer_.data()) nyelo_(std::string_view(puffer_.data(), p_ - puffer_.data()));
    p_ = puffer_.data();
  }

 private:
  std::function<void(std::string_view)> nyelo_;
  NagyVektor<char> puffer_;
  char* p_;
  char* vege_;
};

// How many rows ahead the writer fetches cell texts.
constexpr std::size_t kSorElore = 8;

// Writes the rows [eleje, veg) of the columns `oszlopok` (at least one).
void SorokIr(Kimeno& ki, const std::vector<const Cella*>& oszlopok, std::size_t eleje, std::size_t veg) {
  const std::size_t utolso = oszlopok.size() - 1;
  for (std::size_t s = eleje; s < veg; ++s) {
    // After sorting, rows point all over the input: fetch ahead.
    if (s + kSorElore < veg)
      for (const Cella* o : oszlopok) __builtin_prefetch(o[s + kSorElore].Szoveg().data());
    for (std::size_t k = 0; k < utolso; ++k) ki.CellaIr(oszlopok[k][s].Szoveg(), ',');
    ki.CellaIr(oszlopok[utolso][s].Szoveg(), '\n');
  }
}

// Rows per piece when a large table's rows are put into text on several
// threads: each round, every thread formats a few pieces into memory of
// its own, and then they are written in order. A round's text is a few
// pieces per thread, never the whole table.
constexpr std::size_t kIrasDarab = std::size_t{1} << 14;

void TarakKiir(Kimeno& ki) {
  for (int i = 0; i < szabaly_szam; ++i) {
    const Szabaly& sz = szabalyok[i];
    ki.Ir(sz.fej);
    ki.Ir("<-");
    for (int k = 0; k < sz.torzs_szam; ++k) {
      if (k > 0) ki.Ir(',');
      ki.Ir(sz.torzs[k].szoveg);
    }
    ki.Ir('\n');
  }
  ki.Ir('\n');
  const std::size_t darabok = 4 * static_cast<std::size_t>(SzalSzam());
  std::vector<std::string> szovegek(darabok);
  for (int i = 0; i < tabla_szam; ++i) {
    const Tabla& t = tabla[i];
    ki.Ir(t.nev);
    ki.Ir('(');
    for (int k = 0; k < t.oszlop_szam; ++k) {
      if (k > 0) ki.Ir(',');
      ki.Ir(t.cella[k].nev.Szoveg());
    }
    ki.Ir(")\n");
    const std::size_t n = t.AdatSorok();
    if (t.oszlop_szam == 0) {
      for (std::size_t s = 0; s < n; ++s) ki.Ir('\n');
      ki.Ir('\n');
      continue;
    }
    std::vector<const Cella*> oszlopok;
    for (const Oszlop& o : t.cella) oszlopok.push_back(o.adat->data());
    if (SzalSzam() == 1 || n < 2 * kIrasDarab) {
      SorokIr(ki, oszlopok, 0, n);
    } else {
      for (std::size_t kor = 0; kor < n; kor += darabok * kIrasDarab) {
        MunkakFuttat(darabok, [&](std::size_t d) {
          std::string& szoveg = szovegek[d];
          szoveg.clear();
          const std::size_t eleje = std::min(n, kor + d * kIrasDarab);
          const std::size_t veg = std::min(n, eleje + kIrasDarab);
          Kimeno darab_ki([&](std::string_view sz) { szoveg.append(sz); }, std::size_t{1} << 16);
          SorokIr(darab_ki, oszlopok, eleje, veg);
          darab_ki.Urit();
        });
        for (const std::string& szoveg : szovegek) ki.Ir(szoveg);
      }
    }
    ki.Ir('\n');
  }
  ki.Urit();
}

// Makes a new file durable piece by piece while it is being written: a
// thread of its own syncs the file's data each time a few more MiB have
// been written, so that the fsync at the end, which waits for the disk to
// take everything not yet synced, waits for little. Each sync's failure is
// kept (a later fsync need not report it again). With one thread, nothing
// is started and the fsync at the end does it all.
class Szinkronizalo {
 public:
  explicit Szinkronizalo(int fd) : fd_(fd) {
    if (SzalSzam() <= 1) return;
    try {
      szal_ = std::thread([this] { Fut(); });
    } catch (const std::system_error&) {  // no thread: the final fsync does it all
    }
  }
  ~Szinkronizalo() { Leallit(); }
  Szinkronizalo(const Szinkronizalo&) = delete;
  Szinkronizalo& operator=(const Szinkronizalo&) = delete;

  // `irva` bytes of the file have been written.
  void Irva(std::uint64_t irva) {
    if (!szal_.joinable() || irva - jelzett_ < kLepes) return;
    jelzett_ = irva;
    {
      const std::lock_guard<std::mutex> lezarva(zar_);
      kert_ = true;
    }
    jel_.notify_one();
  }
  // Waits for the thread; the errno of the first sync that failed, or 0.
  int Leallit() {
    if (szal_.joinable()) {
      {
        const std::lock_guard<std::mutex> lezarva(zar_);
        vege_ = true;
      }
      jel_.notify_one();
      szal_.join();
    }
    return hiba_;
  }

 private:
  static constexpr std::uint64_t kLepes = std::uint64_t{16} << 20;

  void Fut() {
    std::unique_lock<std::mutex> lezarva(zar_);
    for (;;) {
      jel_.wait(lezarva, [&] { return vege_ || kert_; });
      if (vege_) return;  // the final fsync takes the rest
      kert_ = false;
      lezarva.unlock();
      const int hibakod = ::fdatasync(fd_) == 0 ? 0 : errno;
      lezarva.lock();
      if (hiba_ == 0) hiba_ = hibakod;
    }
  }

  int fd_;
  std::uint64_t jelzett_ = 0;  // the writer's own
  std::mutex zar_;
  std::condition_variable jel_;
  bool kert_ = false, vege_ = false;
  int hiba_ = 0;
  std::thread szal_;
};

// Writes everything to `fd`; false with errno set on the first failure.
// With `szinkron`, tells it how far the file has been written.
bool FdbeIr(int fd, int& hibakod, Szinkronizalo* szinkron = nullptr) {
  hibakod = 0;
  std::uint64_t irva = 0;
  Kimeno ki([&](std::string_view sz) {
    HaladasIrt(sz.size());
    while (hibakod == 0 && !sz.empty()) {
      const ssize_t irt = ::write(fd, sz.data(), sz.size());
      if (irt < 0) {
        if (errno == EINTR) continue;
        hibakod = errno;
      } else {
        sz.remove_prefix(static_cast<std::size_t>(irt));
        irva += static_cast<std::uint64_t>(irt);
      }
    }
    if (szinkron != nullptr) szinkron->Irva(irva);
  });
  TarakKiir(ki);
  return hibakod == 0;
}

// When `utvonal` is a symbolic link, replaces it with the link's target (a
// relative target taken from the link's folder) and returns true.
bool LinketKovet(std::string& utvonal) {
  struct stat st;
  if (::lstat(utvonal.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  std::string cel(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
  const ssize_t n = ::readlink(utvonal.c_str(), cel.data(), cel.size());
  if (n < 0) return false;
  cel.resize(static_cast<std::size_t>(n));
  if (!cel.empty() && cel[0] != '/') {
    const std::size_t per = utvonal.rfind('/');
    cel = (per == std::string::npos ? std::string() : utvonal.substr(0, per + 1)) + cel;
  }
  utvonal = std::move(cel);
  return true;
}

// Whether the system names open descriptors under /proc (Linux does, and
// its /dev/stdout leads there); elsewhere only /dev/fd names them.
#if defined(__linux__)
constexpr bool kVanProc = true;
#else
constexpr bool kVanProc = false;
#endif

// The path that writing `utvonal` really replaces: symbolic links followed,
// also a dangling last one. A link into /proc (such as /dev/stdout, whose
// target names an open descriptor, not a file to replace) is not followed:
// `kozvetlen` is set and the path is to be written directly. Gives up
// (returning the last path) after 40 links.
std::string LinkekKovetese(std::string utvonal, bool& kozvetlen) {
  kozvetlen = false;
  for (int lepes = 0; lepes < 40; ++lepes) {
    std::string cel = utvonal;
    if (!LinketKovet(cel)) return utvonal;
    if (kVanProc && cel.rfind("/proc/", 0) == 0) {
      kozvetlen = true;
      return utvonal;
    }
    utvonal = std::move(cel);
  }
  return utvonal;
}

std::string Konyvtar(const std::string& utvonal) {
  const std::size_t per = utvonal.rfind('/');
  if (per == std::string::npos) return ".";
  if (per == 0) return "/";
  return utvonal.substr(0, per);
}

Allapot IrasHiba(const std::string& fajlnev, int hibakod) {
  return Allapot::Hiba("Az eredmeny nem irhato: " + fajlnev + " (" + Ok(hibakod) + ")");
}

// The number N when `utvonal`, or a symbolic link on the way from it,
// names one of this process's own descriptors: /dev/fd/N, and on Linux
// /proc/self/fd/N, /proc/thread-self/fd/N or /proc/PID/fd/N of this process
// (/dev/stdout leads to /proc/self/fd/1); -1 otherwise.
int SajatLeiro(std::string utvonal) {
  std::vector<std::string> elotagok = {"/dev/fd/"};
  if (kVanProc)
    elotagok.insert(elotagok.end(), {"/proc/self/fd/", "/proc/thread-self/fd/",
                                     "/proc/" + std::to_string(::getpid()) + "/fd/"});
  for (int lepes = 0; lepes < 40; ++lepes) {
    for (const std::string& elotag : elotagok) {
      if (utvonal.rfind(elotag, 0) != 0) continue;
      const std::string szam = utvonal.substr(elotag.size());
      if (szam.empty() || szam.size() > 9 || szam.find_first_not_of("0123456789") != std::string::npos)
        continue;
      return std::stoi(szam);
    }
    if (!LinketKovet(utvonal)) return -1;
  }
  return -1;
}

// Writes through one of this process's own descriptors, at its offset and
// without truncating: what the shell wrote there before the result, and
// what it writes after, stay in place.
Allapot LeirobaIr(const std::string& fajlnev, int fd) {
  int hibakod;
  FdbeIr(fd, hibakod);
  return hibakod == 0 ? Allapot::Jo() : IrasHiba(fajlnev, hibakod);
}

// Writes straight into a file that is not a regular one (a device, a pipe).
Allapot KozvetlenIr(const std::string& fajlnev, const std::string& cel) {
  const int fd = ::open(cel.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return IrasHiba(fajlnev, errno);
  int hibakod;
  const bool jo = FdbeIr(fd, hibakod);
  if (::close(fd) != 0 && jo) hibakod = errno;
  return hibakod == 0 ? Allapot::Jo() : IrasHiba(fajlnev, hibakod);
}

// ---- Replacing a regular file ----

// The regular file (existing or not) that a run replaces.
struct Cserelt {
  std::string utvonal;   // links followed
  std::string mappa;     // its folder
  std::string nev;       // its name in that folder
  bool letezik = false;
  struct stat st = {};   // when it exists
};

// Gives the new file `fd` the old file's owner and group where this process
// may (as root may; others at least keep the group when they belong to it),
// then the old file's permission bits, or 0666 less the umask for a new
// file. Changing the owner first: it may clear the set-id bits. Returns 0 or
// the reason the mode could not be set.
int JogokatAd(int fd, const Cserelt& cel) {
  mode_t mod;
  if (cel.letezik) {
    if (::fchown(fd, cel.st.st_uid, cel.st.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), cel.st.st_gid);
    mod = cel.st.st_mode & 07777;
  } else {
    const mode_t maszk = ::umask(0);
    ::umask(maszk);
    mod = 0666 & ~maszk;
  }
  return ::fchmod(fd, mod) == 0 ? 0 : errno;
}

// Owner, mode, the whole result and fsync on the new file `fd`; 0 or the
// first failure. Running out of memory throws, with `fd` still open.
int UjFajlIr(int fd, const Cserelt& cel) {
  int hibakod = JogokatAd(fd, cel);
  if (hibakod == 0) {
    Szinkronizalo szinkron(fd);
    FdbeIr(fd, hibakod, &szinkron);
    const int szinkron_hiba = szinkron.Leallit();
    if (hibakod == 0) hibakod = szinkron_hiba;
  }
  if (hibakod == 0 && ::fsync(fd) != 0) hibakod = errno;
  return hibakod;
}

// Today's durability of the rename itself; a failure here loses nothing
// written.
void MappaSync(const std::string& mappa) {
  const int dfd = ::open(mappa.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

#ifdef O_TMPFILE

// Whether the internal variable KBEVAL_TEST_NO_TMPFILE=1 asks for the
// named temporary file, as on a file system that refuses unnamed ones.
bool NevtelenTiltva_e() {
  const char* ertek = std::getenv("KBEVAL_TEST_NO_TMPFILE");
  return ertek != nullptr && std::strcmp(ertek, "1") == 0;
}

// A fresh name ".kbeval-" and six letters or digits. Linking never replaces
// an existing name, so the letters need only make a clash unlikely.
std::string IdeiglenesNev() {
  static const char kBetuk[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 veletlen{static_cast<std::uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid())};
  std::string nev = ".kbeval-";
  for (int i = 0; i < 6; ++i) nev += kBetuk[veletlen() % (sizeof kBetuk - 1)];
  return nev;
}

// Links the unnamed file `fd` as `nev` in the folder `dfd`; 0 or errno.
// Through /proc, which any user may do; without /proc, by the descriptor
// itself, which kernels before Linux 6.10 allow only with the privilege to
// find files by descriptor (root has it).
int Linkel(int fd, int dfd, const std::string& nev) {
  const std::string sajat = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, sajat.c_str(), dfd, nev.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return errno;
  if (::linkat(fd, "", dfd, nev.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

// Gives the complete unnamed file `fd` the target's name: a missing target
// is linked directly; an existing one is replaced by linking under a fresh
// temporary name and renaming that over it at once. The stopping signals
// stay blocked from link to rename, so none of their handlers can run with
// the temporary name in place (which is noted for them all the same).
// Returns 0, or the errno of the step that failed, having left no name.
int Elnevez(int fd, int dfd, const Cserelt& cel) {
  if (!cel.letezik) {
    const int hibakod = Linkel(fd, dfd, cel.nev);
    if (hibakod != EEXIST) return hibakod;  // else it appeared meanwhile: replace it
  }
  const JelzesZar zar;
  std::string ideiglenes;
  int hibakod = EEXIST;
  for (int proba = 0; proba < 100 && hibakod == EEXIST; ++proba) {
    ideiglenes = IdeiglenesNev();
    hibakod = Linkel(fd, dfd, ideiglenes);
  }
  if (hibakod != 0) return hibakod;
  IdeiglenesJegyez(dfd, ideiglenes);
  if (::renameat(dfd, ideiglenes.c_str(), dfd, cel.nev.c_str()) != 0) {
    hibakod = errno;
    ::unlinkat(dfd, ideiglenes.c_str(), 0);
  }
  IdeiglenesJegyez(AT_FDCWD, "");
  return hibakod;
}

// Writes the result into a new file without a name in the target's folder
// (O_TMPFILE) and names it only once it is complete and on disk, so that a
// run stopped any way at all, SIGKILL and crashes included, leaves nothing
// of itself behind. False when the file system (or the seam above) refuses
// such a file, or it cannot be named here: then nothing was created.
// Otherwise `hibakod` is 0 or the reason of the failure.
bool NevtelenIr(const Cserelt& cel, int& hibakod) {
  if (NevtelenTiltva_e()) return false;
  const int dfd = ::open(cel.mappa.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  const int fd = ::openat(dfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    ::close(dfd);
    return false;
  }
  try {
    hibakod = UjFajlIr(fd, cel);
  } catch (...) {  // out of memory: the file goes with its descriptor
    ::close(fd);
    ::close(dfd);
    throw;
  }
  bool kesz = true;
  if (hibakod == 0) {
    hibakod = Elnevez(fd, dfd, cel);
    // Neither /proc nor the privilege to link by descriptor: the named
    // temporary file is left, at the cost of writing again.
    if (hibakod == ENOENT || hibakod == EPERM || hibakod == EACCES) kesz = false;
  }
  if (::close(fd) != 0 && hibakod == 0) hibakod = errno;
  ::close(dfd);
  return kesz;
}

#endif  // O_TMPFILE

// Today's way where unnamed files are refused: a named temporary file beside
// the target, renamed over it when complete. The handlers of the stopping
// signals remove it; SIGKILL or a crash can leave it behind.
int NevesIr(const Cserelt& cel) {
  std::string ideiglenes = cel.mappa + "/.kbeval-XXXXXX";
  int fd;
  {
    const JelzesZar zar;
    fd = ::mkstemp(ideiglenes.data());
    if (fd < 0) return errno;
    IdeiglenesJegyez(AT_FDCWD, ideiglenes);
  }
  auto eltavolit = [&] {
    const JelzesZar zar;
    ::unlink(ideiglenes.c_str());
    IdeiglenesJegyez(AT_FDCWD, "");
  };
  int hibakod;
  try {
    hibakod = UjFajlIr(fd, cel);
  } catch (...) {  // out of memory while writing: leave no file behind
    ::close(fd);
    eltavolit();
    throw;
  }
  if (::close(fd) != 0 && hibakod == 0) hibakod = errno;
  if (hibakod != 0) {
    eltavolit();
    return hibakod;
  }
  const JelzesZar zar;
  if (::rename(ideiglenes.c_str(), cel.utvonal.c_str()) != 0) {
    hibakod = errno;
    ::unlink(ideiglenes.c_str());
  }
  IdeiglenesJegyez(AT_FDCWD, "");
  return hibakod;
}

}  // namespace

void ForrasJegyez(Forras* forras) { forras_jegyzek = forras; }

void TablaKeszJelez(void (*kesz)(int)) { tabla_kesz = kesz; }

JelzesZar::JelzesZar() {
  sigset_t halmaz;
  sigemptyset(&halmaz);
  for (const int jelzes : kMegallitoJelzesek) sigaddset(&halmaz, jelzes);
  ::sigprocmask(SIG_BLOCK, &halmaz, &regi_);
}

JelzesZar::~JelzesZar() { ::sigprocmask(SIG_SETMASK, &regi_, nullptr); }

void IdeiglenesTorol() noexcept {
  if (ideiglenes_nev[0] != '\0') ::unlinkat(ideiglenes_mappa, ideiglenes_nev, 0);
}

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

std::string EredmenySzoveg() {
  std::string ki;
  // Small blocks: the text collects in `ki` anyway.
  Kimeno kimeno([&](std::string_view sz) { ki.append(sz); }, 1 << 12);
  TarakKiir(kimeno);
  return ki;
}

Allapot Kiir(std::string fajlnev) {
  const int sajat = SajatLeiro(fajlnev);
  if (sajat >= 0) return LeirobaIr(fajlnev, sajat);
  struct stat st;
  // A device, pipe or socket, reached through any links (the kernel's own
  // too: /dev/stdout on a pipe leads to "pipe:[N]", which no path names),
  // is written directly through the name given.
  if (::stat(fajlnev.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return KozvetlenIr(fajlnev, fajlnev);
  bool kozvetlen;
  Cserelt cel;
  cel.utvonal = LinkekKovetese(fajlnev, kozvetlen);
  cel.letezik = ::stat(cel.utvonal.c_str(), &cel.st) == 0;
  if (kozvetlen && cel.letezik && !S_ISDIR(cel.st.st_mode))
    return KozvetlenIr(fajlnev, cel.utvonal);
  if (cel.letezik && !S_ISREG(cel.st.st_mode)) {
    if (S_ISDIR(cel.st.st_mode)) return IrasHiba(fajlnev, EISDIR);
    return KozvetlenIr(fajlnev, cel.utvonal);
  }
  // Replacing a file we may not write would succeed through the rename;
  // refuse it as opening the file for writing would.
  if (cel.letezik && ::access(cel.utvonal.c_str(), W_OK) != 0) return IrasHiba(fajlnev, errno);
  cel.mappa = Konyvtar(cel.utvonal);
  const std::size_t per = cel.utvonal.rfind('/');
  cel.nev = per == std::string::npos ? cel.utvonal : cel.utvonal.substr(per + 1);

  int hibakod = 0;
#ifdef O_TMPFILE
  if (!NevtelenIr(cel, hibakod)) hibakod = NevesIr(cel);
#else
  hibakod = NevesIr(cel);
#endif
  if (hibakod != 0) return IrasHiba(fajlnev, hibakod);
  MappaSync(cel.mappa);
  return Allapot::Jo();
}
