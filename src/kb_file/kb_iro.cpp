// The writer of the result file: the stores put into text, and that text
// written to the target, a regular file replaced only once it is complete.
#include "kb_file/kb_iro.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "alap/elotoltes.h"
#include "alap/haladas.h"
#include "alap/nagy_foglalo.h"
#include "alap/szalak.h"
#include "tabla/store.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The system's reason for the errno value `hibakod`, for messages.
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

// Whether the main thread is inside write() with the result, and the
// SIGPIPE or SIGXFSZ that a handler noted meanwhile (IrasJelzesHalaszt).
// Handlers on any thread read and set them, hence lock-free atomics.
std::atomic<bool> iras_folyik{false};
std::atomic<int> halasztott_jelzes{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers need lock-free atomics");

// The failure of write() that raises `jelzes`, or 0 for other signals.
int JelzesHibakod(int jelzes) {
  if (jelzes == SIGPIPE) return EPIPE;
  if (jelzes == SIGXFSZ) return EFBIG;
  return 0;
}

// write(), with SIGPIPE and SIGXFSZ deferred while it runs. A noted signal
// is this write's own when it fails for the signal's reason; after a short
// write (a pipe whose reader went away in the middle raises SIGPIPE and
// returns what it took) the next write tells. Any other came from outside:
// the run ends by it now.
ssize_t JelzesFigyeloIr(int fd, const char* adat, std::size_t meret) {
  iras_folyik.store(true);
  const ssize_t irt = ::write(fd, adat, meret);
  const int hibakod = irt < 0 ? errno : 0;
  iras_folyik.store(false);
  const int jelzes = halasztott_jelzes.load();
  const bool rovid = irt >= 0 && static_cast<std::size_t>(irt) < meret;
  if (jelzes != 0 && !rovid && hibakod != JelzesHibakod(jelzes)) JelzessalLeall(jelzes);
  errno = hibakod;
  return irt;
}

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
  // to four 16-byte copies move them, when the buffer has room for them and
  // the bytes they read from the text's start lie in one page (they may run
  // past the text, which can end right at the end of the mapped file, but
  // never into the next page).
  void CellaIr(std::string_view sz, char utana) {
#if KB_TULOLVAS
    const auto cim = reinterpret_cast<std::uintptr_t>(sz.data());
    const std::size_t hossz = sz.size() - 1;  // the empty cell: the largest
    if (hossz < 64 && vege_ - p_ > 64) {
      const std::size_t olvas = (hossz & ~std::size_t{15}) + 16;
      if ((cim & (kLapMin - 1)) <= kLapMin - olvas) {
        for (std::size_t i = 0; i < olvas; i += 16)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p_ + i),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(sz.data() + i)));
        p_ += sz.size();
        *p_++ = utana;
        return;
      }
    }
#endif
    Ir(sz);
    Ir(utana);
  }
  void Urit() {
    if (p_ != puffer_.data()) nyelo_(std::string_view(puffer_.data(), p_ - puffer_.data()));
    p_ = puffer_.data();
  }
  // Text made elsewhere, in one piece: after what is buffered, it goes to
  // the sink as it is, without a copy through the buffer.
  void Tovabbad(std::string_view sz) {
    Urit();
    if (!sz.empty()) nyelo_(sz);
  }

 private:
  std::function<void(std::string_view)> nyelo_;
  NagyVektor<char> puffer_;
  char* p_;
  char* vege_;
};

// How many rows ahead the writer fetches cell texts.
constexpr std::size_t kSorElore = 32;

// Writes the rows [eleje, veg) of the columns `oszlopok` (at least one).
void SorokIr(Kimeno& ki, const std::vector<const Cella*>& oszlopok, std::size_t eleje, std::size_t veg) {
  const std::size_t utolso = oszlopok.size() - 1;
  for (std::size_t s = eleje; s < veg; ++s) {
    // After sorting, rows point all over the input: fetch ahead.
    if (s + kSorElore < veg)
      for (const Cella* o : oszlopok) {
        const std::string_view elore = o[s + kSorElore].Szoveg();
        Elotolt(elore.data());
        if (!elore.empty()) Elotolt(&elore.back());
      }
    for (std::size_t k = 0; k < utolso; ++k) ki.CellaIr(oszlopok[k][s].Szoveg(), ',');
    ki.CellaIr(oszlopok[utolso][s].Szoveg(), '\n');
  }
}

// Rows per piece when a large table's rows are put into text on several
// threads: each round, every thread formats a few pieces into memory of
// its own, while the calling thread first hands on the round before, in
// order. Two rounds' text is a few pieces per thread, never the whole
// table (and no more than one round of twice the pieces held before).
constexpr std::size_t kIrasDarab = std::size_t{1} << 14;

void SzabalyokKiir(Kimeno& ki) {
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
}

// The stored tables [elso, utolso): each a header line, its rows and an
// empty line.
void TablakKiir(Kimeno& ki, int elso, int utolso) {
  const std::size_t darabok = 2 * static_cast<std::size_t>(SzalSzam());
  std::vector<std::string> szovegek(darabok), elozok(darabok);
  for (int i = elso; i < utolso; ++i) {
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
      // Handing on a round's text copies it once more (into the blocks
      // of direct writes): 107 ms of a 690 MB result, which the other
      // threads spent waiting while the calling thread did it alone.
      bool van_elozo = false;
      const auto tovabbad = [&] {
        if (van_elozo)
          for (const std::string& szoveg : elozok) ki.Tovabbad(szoveg);
      };
      for (std::size_t kor = 0; kor < n; kor += darabok * kIrasDarab) {
        MunkakFuttatElobb(tovabbad, darabok, [&](std::size_t d) {
          std::string& szoveg = szovegek[d];
          szoveg.clear();
          const std::size_t eleje = std::min(n, kor + d * kIrasDarab);
          const std::size_t veg = std::min(n, eleje + kIrasDarab);
          Kimeno darab_ki([&](std::string_view sz) { szoveg.append(sz); }, std::size_t{1} << 16);
          SorokIr(darab_ki, oszlopok, eleje, veg);
          darab_ki.Urit();
        });
        szovegek.swap(elozok);
        van_elozo = true;
      }
      tovabbad();
    }
    ki.Ir('\n');
  }
}

// The stored rules, then `tablak` or, without it, the stored tables.
void TarakKiir(Kimeno& ki, const TablaSzoveg* tablak) {
  SzabalyokKiir(ki);
  if (tablak != nullptr) {
    tablak->ad([&](std::string_view sz) { ki.Ir(sz); });
  } else {
    TablakKiir(ki, 0, tabla_szam);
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
      const SzalJelzesZar zar;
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
  // Asks for no more syncs: the final fsync takes what is written from
  // now on. A sync under way goes on; Leallit waits for it.
  void Eleg() {
    if (!szal_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lezarva(zar_);
      vege_ = true;
    }
    jel_.notify_one();
  }
  // Waits for the thread; the errno of the first sync that failed, or 0.
  int Leallit() {
    Eleg();
    if (szal_.joinable()) szal_.join();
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

// Writes a new regular file straight to the disk (O_DIRECT), past the
// system's page cache, on a thread of its own. The page cache would take
// fresh memory for every byte of the result, and on a virtual machine
// whose host takes back the memory its guest frees, each fresh MiB costs
// the system about 2 ms of zeroing (2.3 GB of result: 4.7 s); written
// directly, the bytes go from a few reused blocks of this process.
//
// The text is gathered in blocks of kBlokk bytes, aligned as direct writes
// want them (kIgazitas: memory, offset and length); each full block goes to
// the writing thread while the next fills, at most kBlokkSzam in all. The
// last block's whole kIgazitas units go directly too, its remaining bytes
// through the page cache (direct writes are turned off for them). Where
// the file system refuses a direct write (EINVAL: its alignment is larger,
// or it takes none), that write and all after it go through the page
// cache. The file is made durable by the caller's fsync, as always.
//
// Used with more than one thread only (one thread writes through the page
// cache, and the system writes that to disk beside the run) and only where
// no file size limit is set, whose SIGXFSZ must reach the main thread's
// write.
//
// Direct writes reach the disk's own cache; only a sync makes them
// durable, and the final fsync waits for all that no sync took before.
// Given a Szinkronizalo, the writing thread tells it how far the file has
// been written (the tables written while the run goes on are then made
// durable beside it; see KoraiEredmeny).
class DirektIro {
 public:
  // Takes `fd` for direct writes where the system allows them: Aktiv_e().
  explicit DirektIro(int fd) : fd_(fd) {
    if (SzalSzam() <= 1) return;
    struct rlimit korlat;
    if (::getrlimit(RLIMIT_FSIZE, &korlat) != 0 || korlat.rlim_cur != RLIM_INFINITY) return;
#ifdef O_DIRECT
    const int jelzok = ::fcntl(fd, F_GETFL);
    if (jelzok < 0 || ::fcntl(fd, F_SETFL, jelzok | O_DIRECT) != 0) return;
    aktiv_ = true;
#endif
  }
  ~DirektIro() {
    if (szal_.joinable()) {
      {
        const std::lock_guard<std::mutex> lezarva(zar_);
        leall_ = true;
      }
      jel_.notify_all();
      szal_.join();
    }
  }
  DirektIro(const DirektIro&) = delete;
  DirektIro& operator=(const DirektIro&) = delete;

  bool Aktiv_e() const { return aktiv_; }

  // `szinkron` is told how far the file has been written as blocks go to
  // it. REQUIRES: before the first Ir(); `szinkron` outlives this writer.
  void SzinkronizalotAd(Szinkronizalo* szinkron) { szinkron_ = szinkron; }

  // Appends `sz` to the file's text. False once a write has failed (the
  // rest is then dropped; Befejez tells why). May throw std::bad_alloc (no
  // memory for a block).
  bool Ir(std::string_view sz) {
    while (!sz.empty()) {
      if (toltes_ == nullptr && !BlokkotVesz()) return false;
      const std::size_t n = std::min(sz.size(), kBlokk - toltve_);
      std::memcpy(toltes_->data() + toltve_, sz.data(), n);
      toltve_ += n;
      sz.remove_prefix(n);
      if (toltve_ == kBlokk) Atad();
    }
    return true;
  }

  // Writes what is left and waits for every write; 0 or the errno of the
  // first failure.
  int Befejez() {
    if (toltes_ != nullptr && toltve_ > 0) {
      if (!szal_.joinable()) szal_nelkul_ = true;  // a small result: no thread for one write
      Atad();
    }
    if (szal_.joinable()) {
      {
        const std::lock_guard<std::mutex> lezarva(zar_);
        vege_ = true;
      }
      jel_.notify_all();
      szal_.join();
    }
    return hiba_;
  }

 private:
  static constexpr std::size_t kIgazitas = 4096;
  static constexpr std::size_t kBlokk = std::size_t{4} << 20;
  static constexpr std::size_t kBlokkSzam = 3;

  struct Kesz {
    NagyVektor<char>* blokk;
    std::size_t meret;
  };

  // A free block to fill (made while fewer than kBlokkSzam exist, else one
  // the thread has written); false once a write has failed.
  bool BlokkotVesz() {
    std::unique_lock<std::mutex> lezarva(zar_);
    if (szabad_.empty() && blokkok_.size() < kBlokkSzam) {
      lezarva.unlock();
      auto uj = std::make_unique<NagyVektor<char>>(NyersVektor<char>(kBlokk));
      int hibakod = 0;
      // Memory the direct writes cannot take: through the page cache.
      if (reinterpret_cast<std::uintptr_t>(uj->data()) % kIgazitas != 0 && !KozvetlenKikapcsol()) hibakod = errno;
      lezarva.lock();
      if (hiba_ == 0) hiba_ = hibakod;
      blokkok_.push_back(std::move(uj));
      szabad_.push_back(blokkok_.back().get());
    }
    szabad_jel_.wait(lezarva, [&] { return !szabad_.empty() || hiba_ != 0; });
    if (hiba_ != 0) return false;
    toltes_ = szabad_.back();
    szabad_.pop_back();
    toltve_ = 0;
    return true;
  }

  // The filled block goes to the thread, which starts at the first. Where
  // no thread can be started, the caller writes it.
  void Atad() {
    if (!szal_.joinable() && !szal_nelkul_) {
      try {
        const SzalJelzesZar zar;
        szal_ = std::thread([this] { Fut(); });
      } catch (const std::system_error&) {
        szal_nelkul_ = true;
      }
    }
    if (szal_nelkul_) {
      BlokkotIr(toltes_->data(), toltve_);
      const std::lock_guard<std::mutex> lezarva(zar_);
      szabad_.push_back(toltes_);
    } else {
      {
        const std::lock_guard<std::mutex> lezarva(zar_);
        sor_.push_back({toltes_, toltve_});
      }
      jel_.notify_all();
    }
    toltes_ = nullptr;
  }

  void Fut() {
    std::unique_lock<std::mutex> lezarva(zar_);
    for (;;) {
      jel_.wait(lezarva, [&] { return leall_ || vege_ || !sor_.empty(); });
      if (leall_ || sor_.empty()) return;
      const Kesz kesz = sor_.front();
      sor_.pop_front();
      const bool hibas = hiba_ != 0;
      lezarva.unlock();
      if (!hibas) BlokkotIr(kesz.blokk->data(), kesz.meret);
      lezarva.lock();
      szabad_.push_back(kesz.blokk);
      szabad_jel_.notify_all();
    }
  }

  // Writes `meret` bytes of a block: its whole alignment units directly,
  // the rest (the last block's) through the page cache. Sets hiba_ on a
  // failure.
  void BlokkotIr(const char* adat, std::size_t meret) {
    const std::size_t egesz = meret / kIgazitas * kIgazitas;
    int hibakod = Teljesen(adat, egesz);
    if (hibakod == 0 && egesz < meret) {
      hibakod = KozvetlenKikapcsol() ? 0 : errno;
      if (hibakod == 0) hibakod = Teljesen(adat + egesz, meret - egesz);
    }
    if (hibakod != 0) {
      const std::lock_guard<std::mutex> lezarva(zar_);
      if (hiba_ == 0) hiba_ = hibakod;
      szabad_jel_.notify_all();
      return;
    }
    irva_ += meret;
    if (szinkron_ != nullptr) szinkron_->Irva(irva_);
  }

  // Writes all of [adat, adat + meret); 0 or errno. A direct write the
  // file system refuses is made again, and all after it, through the page
  // cache.
  int Teljesen(const char* adat, std::size_t meret) {
    while (meret > 0) {
      const ssize_t irt = ::write(fd_, adat, meret);
      if (irt < 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL && kozvetlen_.load()) {
          if (!KozvetlenKikapcsol()) return errno;
          continue;
        }
        return errno;
      }
      adat += irt;
      meret -= static_cast<std::size_t>(irt);
    }
    return 0;
  }

  // Direct writes off for the rest of the file; false with errno set when
  // the system refuses.
  bool KozvetlenKikapcsol() {
#ifdef O_DIRECT
    if (!kozvetlen_.load()) return true;
    const int jelzok = ::fcntl(fd_, F_GETFL);
    if (jelzok < 0 || ::fcntl(fd_, F_SETFL, jelzok & ~O_DIRECT) != 0) return false;
#endif
    kozvetlen_.store(false);
    return true;
  }

  const int fd_;
  bool aktiv_ = false;
  Szinkronizalo* szinkron_ = nullptr;
  std::uint64_t irva_ = 0;             // the writing side's: bytes written
  std::atomic<bool> kozvetlen_{true};  // O_DIRECT is on
  bool szal_nelkul_ = false;           // the caller writes every block
  // The caller's: the block being filled and its bytes so far.
  NagyVektor<char>* toltes_ = nullptr;
  std::size_t toltve_ = 0;
  // Under zar_:
  std::mutex zar_;
  std::condition_variable jel_;         // a block to write, or the end
  std::condition_variable szabad_jel_;  // a block written, or a failure
  std::vector<std::unique_ptr<NagyVektor<char>>> blokkok_;
  std::vector<NagyVektor<char>*> szabad_;
  std::deque<Kesz> sor_;
  bool vege_ = false, leall_ = false;
  int hiba_ = 0;
  std::thread szal_;
};

// The bytes TablakKiir writes for the tables [elso, tabla_szam). Large
// tables are counted on all threads.
std::uint64_t TablakMerete(int elso) {
  std::uint64_t meret = 0;
  for (int i = elso; i < tabla_szam; ++i) {
    const Tabla& t = tabla[i];
    const std::size_t n = t.AdatSorok();
    meret += t.nev.size() + 3 + (t.oszlop_szam > 0 ? t.oszlop_szam - 1 : 0) + 1;  // "NEV(...)\n", the empty line
    for (int k = 0; k < t.oszlop_szam; ++k) meret += t.cella[k].nev.Szoveg().size();
    meret += n * static_cast<std::uint64_t>(std::max(t.oszlop_szam, 1));  // separators and line ends
    std::atomic<std::uint64_t> cellak{0};
    for (const Oszlop& o : t.cella) {
      const Cella* c = o.adat->data();
      SzeletenkentFuttat(n, std::size_t{1} << 16, [&](std::size_t eleje, std::size_t veg) {
        std::uint64_t db = 0;
        for (std::size_t s = eleje; s < veg; ++s) db += c[s].Hossz();
        cellak.fetch_add(db, std::memory_order_relaxed);
      });
    }
    meret += cellak.load();
  }
  return meret;
}

// The bytes TarakKiir writes: the progress line's total.
std::uint64_t TartalomMeret(const TablaSzoveg* tablak) {
  std::uint64_t meret = 1;  // the empty line after the rules
  for (int i = 0; i < szabaly_szam; ++i) {
    const Szabaly& sz = szabalyok[i];
    meret += sz.fej.size() + 3 + (sz.torzs_szam > 0 ? sz.torzs_szam - 1 : 0);
    for (int k = 0; k < sz.torzs_szam; ++k) meret += sz.torzs[k].szoveg.size();
  }
  return meret + (tablak != nullptr ? tablak->meret : TablakMerete(0));
}

// Where a Kimeno's blocks go in a file: to `fd` with write(), telling
// `szinkron` (when given) how far the file has been written, or through
// `direkt` (when given). After the first failure nothing more is written,
// and `hibakod` holds its errno.
struct FajlNyelo {
  int fd;
  int& hibakod;
  Szinkronizalo* szinkron = nullptr;
  DirektIro* direkt = nullptr;
  std::uint64_t irva = 0;    // written by write()
  std::uint64_t atadva = 0;  // handed over, for the progress line

  void operator()(std::string_view sz) {
    HaladasIrt(sz.size());
    atadva += sz.size();
    if (direkt != nullptr) {
      if (hibakod == 0 && !direkt->Ir(sz)) hibakod = direkt->Befejez();
      return;
    }
    while (hibakod == 0 && !sz.empty()) {
      const ssize_t irt = JelzesFigyeloIr(fd, sz.data(), sz.size());
      if (irt < 0) {
        if (errno == EINTR) continue;
        hibakod = errno;
      } else {
        sz.remove_prefix(static_cast<std::size_t>(irt));
        irva += static_cast<std::uint64_t>(irt);
      }
    }
    if (szinkron != nullptr) szinkron->Irva(irva);
  }
};

// Writes everything to `fd`; false with errno set on the first failure.
// With `szinkron`, tells it how far the file has been written; with
// `direkt`, the text goes through it instead.
bool FdbeIr(int fd, int& hibakod, const TablaSzoveg* tablak, Szinkronizalo* szinkron = nullptr,
            DirektIro* direkt = nullptr) {
  hibakod = 0;
  FajlNyelo nyelo{fd, hibakod, szinkron, direkt};
  Kimeno ki([&](std::string_view sz) { nyelo(sz); });
  if (HaladasLatszhat()) HaladasIrando(TartalomMeret(tablak));
  TarakKiir(ki, tablak);
  if (direkt != nullptr && hibakod == 0) hibakod = direkt->Befejez();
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
Allapot LeirobaIr(const std::string& fajlnev, int fd, const TablaSzoveg* tablak) {
  int hibakod;
  FdbeIr(fd, hibakod, tablak);
  return hibakod == 0 ? Allapot::Jo() : IrasHiba(fajlnev, hibakod);
}

// Writes straight into a file that is not a regular one (a device, a pipe).
Allapot KozvetlenIr(const std::string& fajlnev, const std::string& cel, const TablaSzoveg* tablak) {
  const int fd = ::open(cel.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return IrasHiba(fajlnev, errno);
  int hibakod;
  const bool jo = FdbeIr(fd, hibakod, tablak);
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
int UjFajlIr(int fd, const Cserelt& cel, const TablaSzoveg* tablak) {
  int hibakod = JogokatAd(fd, cel);
  if (hibakod == 0) {
    DirektIro direkt(fd);
    if (direkt.Aktiv_e()) {
      FdbeIr(fd, hibakod, tablak, nullptr, &direkt);
    } else {
      Szinkronizalo szinkron(fd);
      FdbeIr(fd, hibakod, tablak, &szinkron);
      const int szinkron_hiba = szinkron.Leallit();
      if (hibakod == 0) hibakod = szinkron_hiba;
    }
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
bool NevtelenIr(const Cserelt& cel, int& hibakod, const TablaSzoveg* tablak) {
  if (NevtelenTiltva_e()) return false;
  const int dfd = ::open(cel.mappa.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  const int fd = ::openat(dfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    ::close(dfd);
    return false;
  }
  try {
    hibakod = UjFajlIr(fd, cel, tablak);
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
int NevesIr(const Cserelt& cel, const TablaSzoveg* tablak) {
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
    hibakod = UjFajlIr(fd, cel, tablak);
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

// What writing `fajlnev` means.
struct Cel {
  enum Mod { kLeiro, kKozvetlen, kCsere, kHiba } mod = kHiba;
  int leiro = -1;      // kLeiro: one of this process's own descriptors
  std::string utvonal; // kKozvetlen: the path to open and write
  Cserelt csere;       // kCsere: the regular file (existing or not) to replace
  int hibakod = 0;     // kHiba: why it cannot be written
};

Cel CelKeres(const std::string& fajlnev) {
  Cel c;
  c.leiro = SajatLeiro(fajlnev);
  if (c.leiro >= 0) {
    c.mod = Cel::kLeiro;
    return c;
  }
  struct stat st;
  // A device, pipe or socket, reached through any links (the kernel's own
  // too: /dev/stdout on a pipe leads to "pipe:[N]", which no path names),
  // is written directly through the name given.
  if (::stat(fajlnev.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    c.mod = Cel::kKozvetlen;
    c.utvonal = fajlnev;
    return c;
  }
  bool kozvetlen;
  Cserelt& cel = c.csere;
  cel.utvonal = LinkekKovetese(fajlnev, kozvetlen);
  cel.letezik = ::stat(cel.utvonal.c_str(), &cel.st) == 0;
  if ((kozvetlen && cel.letezik && !S_ISDIR(cel.st.st_mode)) || (cel.letezik && !S_ISREG(cel.st.st_mode))) {
    if (S_ISDIR(cel.st.st_mode)) {
      c.hibakod = EISDIR;
      return c;
    }
    c.mod = Cel::kKozvetlen;
    c.utvonal = cel.utvonal;
    return c;
  }
  // Replacing a file we may not write would succeed through the rename;
  // refuse it as opening the file for writing would.
  if (cel.letezik && ::access(cel.utvonal.c_str(), W_OK) != 0) {
    c.hibakod = errno;
    return c;
  }
  cel.mappa = Konyvtar(cel.utvonal);
  const std::size_t per = cel.utvonal.rfind('/');
  cel.nev = per == std::string::npos ? cel.utvonal : cel.utvonal.substr(per + 1);
  c.mod = Cel::kCsere;
  return c;
}

#ifdef O_TMPFILE

// A result written while the run goes on: a new unnamed file in the target's
// folder takes the rules and then the stored tables, from the first on, as
// the run makes them final; Kiir writes the rest and names the file. The
// run then need not hold the rows of those tables to the end. Only where
// Kiir would replace a regular file (or make a new one) through an unnamed
// file that it can name: through /proc, which it checks at the start, so
// that the one fallback that writes everything again (see NevtelenIr) is
// never needed. A run that ends any other way drops the unnamed file with
// its descriptor.
class KoraiEredmeny {
 public:
  // The file opened for `fajlnev`, or null where this way does not apply
  // (Kiir then writes everything at the end, as always).
  static std::unique_ptr<KoraiEredmeny> Nyit(const std::string& fajlnev) {
    if (NevtelenTiltva_e()) return nullptr;
    Cel c = CelKeres(fajlnev);
    if (c.mod != Cel::kCsere) return nullptr;
    std::unique_ptr<KoraiEredmeny> k(new KoraiEredmeny(fajlnev, std::move(c.csere)));
    k->dfd_ = ::open(k->cel_.mappa.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (k->dfd_ < 0) return nullptr;
    k->fd_ = ::openat(k->dfd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (k->fd_ < 0) return nullptr;
    const std::string sajat = "/proc/self/fd/" + std::to_string(k->fd_);
    if (::access(sajat.c_str(), F_OK) != 0 || JogokatAd(k->fd_, k->cel_) != 0) return nullptr;
    k->szinkron_ = std::make_unique<Szinkronizalo>(k->fd_);
    k->direkt_ = std::make_unique<DirektIro>(k->fd_);
    if (k->direkt_->Aktiv_e()) {
      k->direkt_->SzinkronizalotAd(k->szinkron_.get());
    } else {
      k->direkt_.reset();
    }
    k->nyelo_ = std::make_unique<FajlNyelo>(
        FajlNyelo{k->fd_, k->hibakod_, k->direkt_ ? nullptr : k->szinkron_.get(), k->direkt_.get()});
    k->ki_ = std::make_unique<Kimeno>([n = k->nyelo_.get()](std::string_view sz) { (*n)(sz); });
    SzabalyokKiir(*k->ki_);
    return k;
  }

  ~KoraiEredmeny() {
    ki_.reset();
    direkt_.reset();  // waits for its thread
    szinkron_.reset();
    if (fd_ >= 0) ::close(fd_);
    if (dfd_ >= 0) ::close(dfd_);
  }
  KoraiEredmeny(const KoraiEredmeny&) = delete;
  KoraiEredmeny& operator=(const KoraiEredmeny&) = delete;

  const std::string& Fajlnev() const { return fajlnev_; }
  int Irva() const { return irva_; }

  // Writes the stored tables before table `n` that are not written yet.
  void Ir(int n) {
    if (n <= irva_ || hibakod_ != 0) return;
    TablakKiir(*ki_, irva_, n);
    irva_ = n;
  }

  // Writes the rest, makes the file durable and gives it the target's name.
  Allapot Befejez() {
    ki_->Urit();
    // Written directly, the tables written so far were made durable beside
    // the run (47 MB of 5 tables: the final fsync took 11 ms instead of 34);
    // the rest is written at once now, and syncs between its blocks would
    // only hold the writes up: the final fsync takes it.
    if (direkt_ != nullptr) szinkron_->Eleg();
    if (HaladasLatszhat()) HaladasIrando(nyelo_->atadva + TablakMerete(irva_));
    Ir(tabla_szam);
    ki_->Urit();
    if (direkt_ != nullptr && hibakod_ == 0) hibakod_ = direkt_->Befejez();
    if (szinkron_ != nullptr) {
      const int szinkron_hiba = szinkron_->Leallit();
      if (hibakod_ == 0) hibakod_ = szinkron_hiba;
    }
    if (hibakod_ == 0 && ::fsync(fd_) != 0) hibakod_ = errno;
    if (hibakod_ == 0) hibakod_ = Elnevez(fd_, dfd_, cel_);
    if (::close(fd_) != 0 && hibakod_ == 0) hibakod_ = errno;
    fd_ = -1;
    if (hibakod_ != 0) return IrasHiba(fajlnev_, hibakod_);
    MappaSync(cel_.mappa);
    return Allapot::Jo();
  }

 private:
  KoraiEredmeny(std::string fajlnev, Cserelt cel) : fajlnev_(std::move(fajlnev)), cel_(std::move(cel)) {}

  const std::string fajlnev_;
  const Cserelt cel_;
  int dfd_ = -1, fd_ = -1;
  int hibakod_ = 0;
  int irva_ = 0;  // the tables written
  std::unique_ptr<DirektIro> direkt_;
  std::unique_ptr<Szinkronizalo> szinkron_;
  std::unique_ptr<FajlNyelo> nyelo_;
  std::unique_ptr<Kimeno> ki_;
};

#else

// Without unnamed files Kiir writes everything at the end.
class KoraiEredmeny {
 public:
  static std::unique_ptr<KoraiEredmeny> Nyit(const std::string&) { return nullptr; }
  const std::string& Fajlnev() const { return fajlnev_; }
  int Irva() const { return 0; }
  void Ir(int) {}
  Allapot Befejez() { return Allapot::Jo(); }

 private:
  std::string fajlnev_;
};

#endif  // O_TMPFILE

// The result being written while the run goes on, once KoraiKiir opened it.
std::string korai_fajlnev;
bool korai_nyitva = false;  // an attempt was made
std::unique_ptr<KoraiEredmeny> korai;

// Kiir, with `tablak` (when given) in place of the stored tables.
Allapot KiirTablakkal(std::string fajlnev, const TablaSzoveg* tablak) {
  if (korai != nullptr && tablak == nullptr && korai->Fajlnev() == fajlnev) {
    const std::unique_ptr<KoraiEredmeny> k = std::move(korai);
    return k->Befejez();
  }
  Cel c = CelKeres(fajlnev);
  switch (c.mod) {
    case Cel::kLeiro:
      return LeirobaIr(fajlnev, c.leiro, tablak);
    case Cel::kKozvetlen:
      return KozvetlenIr(fajlnev, c.utvonal, tablak);
    case Cel::kHiba:
      return IrasHiba(fajlnev, c.hibakod);
    case Cel::kCsere:
      break;
  }
  const Cserelt& cel = c.csere;
  int hibakod = 0;
#ifdef O_TMPFILE
  if (!NevtelenIr(cel, hibakod, tablak)) hibakod = NevesIr(cel, tablak);
#else
  hibakod = NevesIr(cel, tablak);
#endif
  if (hibakod != 0) return IrasHiba(fajlnev, hibakod);
  MappaSync(cel.mappa);
  return Allapot::Jo();
}

}  // namespace

const sigset_t& MegallitoJelzesek() {
  static const sigset_t halmaz = [] {
    sigset_t h;
    sigemptyset(&h);
    for (const int jelzes : kMegallitoJelzesek) sigaddset(&h, jelzes);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int jelzes = SIGRTMIN; jelzes <= SIGRTMAX; ++jelzes) sigaddset(&h, jelzes);
#endif
    return h;
  }();
  return halmaz;
}

JelzesZar::JelzesZar() { ::pthread_sigmask(SIG_BLOCK, &MegallitoJelzesek(), &regi_); }

JelzesZar::~JelzesZar() { ::pthread_sigmask(SIG_SETMASK, &regi_, nullptr); }

void IdeiglenesTorol() noexcept {
  if (ideiglenes_nev[0] != '\0') ::unlinkat(ideiglenes_mappa, ideiglenes_nev, 0);
}

void JelzessalLeall(int jelzes) noexcept {
  IdeiglenesTorol();
  HaladasTorolJelzesben();
  struct sigaction alap = {};
  alap.sa_handler = SIG_DFL;
  sigemptyset(&alap.sa_mask);
  ::sigaction(jelzes, &alap, nullptr);
  sigset_t halmaz;
  sigemptyset(&halmaz);
  sigaddset(&halmaz, jelzes);
  ::pthread_sigmask(SIG_UNBLOCK, &halmaz, nullptr);
  // raise() sends to this thread, where the signal is now unblocked: the
  // default action of every stopping signal ends the process there.
  ::raise(jelzes);
  ::_exit(128 + jelzes);  // not reached
}

bool IrasJelzesHalaszt(int jelzes) noexcept {
  if (JelzesHibakod(jelzes) == 0 || !iras_folyik.load()) return false;
  halasztott_jelzes.store(jelzes);
  return true;
}

int HalasztottJelzes() noexcept { return halasztott_jelzes.load(); }

std::string EredmenySzoveg() {
  std::string ki;
  // Small blocks: the text collects in `ki` anyway.
  Kimeno kimeno([&](std::string_view sz) { ki.append(sz); }, 1 << 12);
  TarakKiir(kimeno, nullptr);
  return ki;
}

Allapot Kiir(std::string fajlnev) { return KiirTablakkal(std::move(fajlnev), nullptr); }

void KoraiKiirasEngedi(std::string fajlnev) {
  korai.reset();
  korai_nyitva = false;
  korai_fajlnev = std::move(fajlnev);
}

int KoraiKiir(int n) {
  if (korai_fajlnev.empty()) return 0;
  if (!korai_nyitva) {
    korai_nyitva = true;
    korai = KoraiEredmeny::Nyit(korai_fajlnev);
  }
  if (korai == nullptr) return 0;
  korai->Ir(n);
  return korai->Irva();
}

Allapot Kiir(std::string fajlnev, const TablaSzoveg& tablak) { return KiirTablakkal(std::move(fajlnev), &tablak); }

std::uint64_t EredmenyMeret() { return TartalomMeret(nullptr); }
