// NagyFoglalo: the allocator of the large arrays (columns, row lists, hash
// indexes, the input buffer).
//
// On Linux a block of 128 KiB or more gets a mapping of its own; one of
// 2 MiB or more is aligned to a 2 MiB page, with transparent huge pages
// requested. Touching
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
#include <new>
#include <vector>

namespace nagy_foglalo {
void* Foglal(std::size_t bajtok);
void Felszabadit(void* p, std::size_t bajtok) noexcept;
// Gives the kept memory of freed blocks back to the system, for a phase
// that takes no large blocks.
void Visszaad() noexcept;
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
