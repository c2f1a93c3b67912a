// NagyFoglalo: the allocator of the large arrays (columns, row lists, hash
// indexes, the input buffer).
//
// On Linux a block of 128 KiB or more gets a mapping of its own; one of
// 2 MiB or more is aligned to a 2 MiB page, with transparent huge pages
// requested. Blocks start at offsets of 0 to 3,840 bytes into their
// mappings, by turns, where the mapping has that room past the block's
// end: the columns of one table then do not put a row's cells all into
// the same cache sets. Touching
// fresh memory is what large runs mostly pay for, and a huge page costs one
// fault where plain pages cost 512 (on the project's virtual machine 0.06
// to 1.1 ms per MiB against 3 ms per MiB); joins and sorts that read the
// block out of order also miss the TLB far less. A block is rounded up to
// whole huge pages where that wastes at most an eighth of them, to whole
// system pages otherwise (its tail then takes small pages). The memory of a freed
// block is kept for the next ones (fresh pages cost the system's zeroing),
// as long as keeping it never takes the memory in use and kept beyond the
// most ever in use; a block that no kept range holds gets the kept huge
// pages moved into its mapping. Smaller blocks, and every block elsewhere, come from
// malloc. Elements are default-initialised: a buffer that is about to be
// overwritten is not zeroed first, and may hold the bytes of a block freed
// before.
#ifndef KBEVAL_NAGY_FOGLALO_H_
#define KBEVAL_NAGY_FOGLALO_H_

#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

namespace nagy_foglalo {
void* Foglal(std::size_t bajtok);
void Felszabadit(void* p, std::size_t bajtok) noexcept;
// Gives the kept memory of freed blocks back to the system, for a phase
// that takes no large blocks.
void Visszaad() noexcept;
}  // namespace nagy_foglalo

// What NagyFoglalo constructs as nothing: the element keeps the bytes its
// memory held.
struct NyersElem {};

template <class T>
class NagyFoglalo {
 public:
  using value_type = T;
  NagyFoglalo() noexcept = default;
  template <class U>
  NagyFoglalo(const NagyFoglalo<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(nagy_foglalo::Foglal(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { nagy_foglalo::Felszabadit(p, n * sizeof(T)); }

  // Default-initialise instead of value-initialise.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  // An element of an array that is written whole right after it is made
  // (see NyersVektor): left as the memory holds it.
  template <class U>
  void construct(U*, NyersElem) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }

  template <class U>
  bool operator==(const NagyFoglalo<U>&) const noexcept { return true; }
};

template <class T>
using NagyVektor = std::vector<T, NagyFoglalo<T>>;

namespace nagy_foglalo {
// A sequence of NyersElem values, for the range constructor of a vector.
struct NyersSorozat {
  using iterator_category = std::random_access_iterator_tag;
  using value_type = NyersElem;
  using difference_type = std::ptrdiff_t;
  using pointer = const NyersElem*;
  using reference = NyersElem;
  std::ptrdiff_t i;
  NyersElem operator*() const { return {}; }
  NyersSorozat& operator++() { return ++i, *this; }
  NyersSorozat operator++(int) { return NyersSorozat{i++}; }
  difference_type operator-(const NyersSorozat& b) const { return i - b.i; }
  bool operator==(const NyersSorozat& b) const { return i == b.i; }
};
}  // namespace nagy_foglalo

// `n` elements whose bytes are undefined, for an array whose every element
// is written before it is read. The first write then also faults the page
// in, so where pieces side by side write it, the system's zeroing of fresh
// pages is spread over the threads too, instead of a pass that clears the
// whole array on one thread first. T must be trivially copyable.
template <class T>
NagyVektor<T> NyersVektor(std::size_t n) {
  using nagy_foglalo::NyersSorozat;
  return NagyVektor<T>(NyersSorozat{0}, NyersSorozat{static_cast<std::ptrdiff_t>(n)});
}

#endif  // KBEVAL_NAGY_FOGLALO_H_
