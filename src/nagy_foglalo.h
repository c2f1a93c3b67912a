// NagyFoglalo: the allocator of the large arrays (columns, row lists, hash
// indexes, the input buffer).
//
// Blocks come from malloc; on blocks of 4 MiB or more transparent huge pages
// are requested (where the system has them: Linux), so tables of millions of rows cost one page fault per
// 2 MiB on first touch instead of one per 4 KiB, and far fewer TLB misses
// when a join or a sort reads them out of order. Elements are
// default-initialised: a buffer that is about to be overwritten is not
// zeroed first.
#ifndef KBEVAL_NAGY_FOGLALO_H_
#define KBEVAL_NAGY_FOGLALO_H_

#include <cstddef>
#include <new>
#include <vector>

namespace nagy_foglalo {
void* Foglal(std::size_t bajtok);
void Felszabadit(void* p, std::size_t bajtok) noexcept;
}  // namespace nagy_foglalo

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
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }

  template <class U>
  bool operator==(const NagyFoglalo<U>&) const noexcept { return true; }
};

template <class T>
using NagyVektor = std::vector<T, NagyFoglalo<T>>;

#endif  // KBEVAL_NAGY_FOGLALO_H_
