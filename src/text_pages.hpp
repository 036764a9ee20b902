#pragma once

#include <cstddef>
#include <string_view>

namespace vyr {

// Text held in pages of its own, mapped and filled in by the kernel at once. A text of megabytes
// then costs a few system calls, where a heap buffer would cost a page fault for each page it
// touches (thousands for a changelog at its size bound). Move-only.
class text_pages {
 public:
  text_pages() = default;
  // Room for `capacity` bytes, none of them used; throws std::bad_alloc when it cannot be mapped.
  explicit text_pages(std::size_t capacity);
  text_pages(text_pages&& other) noexcept;
  text_pages& operator=(text_pages&& other) noexcept;
  text_pages(const text_pages&) = delete;
  text_pages& operator=(const text_pages&) = delete;
  ~text_pages();

  std::string_view view() const noexcept { return {data_, size_}; }
  std::size_t capacity() const noexcept { return capacity_; }
  // The unused room after the text, and the count of its bytes now used.
  char* room() noexcept { return data_ + size_; }
  void grow_into_room(std::size_t bytes) noexcept { size_ += bytes; }
  // Moves the text into room for `capacity` bytes; throws std::bad_alloc.
  void reserve(std::size_t capacity);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// `text` copied into pages of its own.
text_pages copy_to_pages(std::string_view text);

}  // namespace vyr
