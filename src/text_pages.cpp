#include "text_pages.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace vyr {
namespace {

constexpr std::size_t huge_page = 2 * 1024 * 1024;

// The length of the mapping map_pages made for `capacity` bytes.
std::size_t mapped_length(std::size_t capacity) {
  return capacity < huge_page ? capacity : (capacity + huge_page - 1) & ~(huge_page - 1);
}

// Small texts get their pages mapped in the one call (MAP_POPULATE), so filling them takes no
// page faults. Texts of megabytes get 2 MiB pages where the system grants them on request
// (transparent huge pages): on a virtual machine each page mapped costs tens of microseconds, so
// an 8 MiB text in 4 KiB pages would cost 2048 of them, in huge pages 4.
char* map_pages(std::size_t capacity) {
  if (capacity < huge_page) {
    void* pages = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(pages);
  }
  // Over-allocated by one huge page, then trimmed to whole huge pages aligned on one.
  const std::size_t length = mapped_length(capacity);
  const std::size_t span = length + huge_page;
  void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t kept_end = aligned + length;
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (start + span > kept_end) ::munmap(reinterpret_cast<void*>(kept_end), start + span - kept_end);
  // Advice only: without huge pages the text still works, page by page.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

text_pages::text_pages(std::size_t capacity) {
  if (capacity == 0) return;
  data_ = map_pages(capacity);
  capacity_ = capacity;
}

text_pages::text_pages(text_pages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

text_pages& text_pages::operator=(text_pages&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

text_pages::~text_pages() {
  if (data_ != nullptr) ::munmap(data_, mapped_length(capacity_));
}

void text_pages::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  text_pages larger(capacity);
  std::copy_n(data_, size_, larger.data_);
  larger.size_ = size_;
  *this = std::move(larger);
}

text_pages copy_to_pages(std::string_view text) {
  text_pages pages(text.size());
  std::copy(text.begin(), text.end(), pages.room());
  pages.grow_into_room(text.size());
  return pages;
}

}  // namespace vyr
