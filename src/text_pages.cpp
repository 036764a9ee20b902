#include "text_pages.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "home_file.hpp"
#include "unique_fd.hpp"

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

paged_read read_regular_file_paged(const std::filesystem::path& path, std::size_t limit,
                                   final_link link) {
  paged_read result;
  const home_file file = open_home_file(AT_FDCWD, path.c_str(), O_RDONLY, 0, link);
  if (!file.is_open()) {
    result.error = file.error;
    result.status = file.absent  ? read_status::missing
                    : file.error ? read_status::failed
                                 : read_status::not_regular;
    return result;
  }
  const unique_fd& fd = file.fd;
  const struct stat& info = file.info;
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size > limit) {
    result.status = read_status::too_large;
    return result;
  }
  // Room for exactly the size, so that no page is mapped (and cleared) for nothing: the end of a
  // file that has not grown meanwhile is then found with a read of one byte elsewhere. One that
  // has grown gets more room, up to the limit: a byte read past that makes it too large.
  text_pages& text = result.content;
  text.reserve(size);
  while (true) {
    if (text.view().size() == text.capacity()) {
      char probe = 0;
      const ssize_t got = ::read(fd.get(), &probe, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result.error = errno;
        result.content = text_pages();
        return result;
      }
      if (got == 0) break;
      if (text.capacity() >= limit) {
        result.status = read_status::too_large;
        result.content = text_pages();
        return result;
      }
      text.reserve(std::min(std::max<std::size_t>(text.capacity() * 2, 4096), limit));
      *text.room() = probe;
      text.grow_into_room(1);
      continue;
    }
    const ssize_t got = ::read(fd.get(), text.room(), text.capacity() - text.view().size());
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      result.content = text_pages();
      return result;
    }
    if (got == 0) break;
    text.grow_into_room(static_cast<std::size_t>(got));
  }
  result.status = read_status::ok;
  return result;
}

}  // namespace vyr
