#include "text_pages.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "file_io.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

// A file's size as stat gives it decides the room the text first gets; the read must still find
// the file's end, and the limit, when the content is longer, as a file growing while it is read.
// Files under /proc are regular, say they hold nothing, and do hold text.
TEST(paged_file_read, reads_a_file_longer_than_its_stated_size_up_to_the_limit) {
  const std::string path = "/proc/self/cmdline";
  std::ifstream stream(path, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(stream),
                            std::istreambuf_iterator<char>()};
  ASSERT_FALSE(content.empty()) << path << " gave no text to test with";
  for (const auto& [name, slack, status] : {
           std::tuple{"room to spare", 5000L, read_status::ok},
           std::tuple{"exactly the limit", 0L, read_status::ok},
           std::tuple{"one byte over the limit", -1L, read_status::too_large},
       }) {
    SCOPED_TRACE(name);
    const auto limit = static_cast<std::size_t>(static_cast<long>(content.size()) + slack);
    const paged_read read = read_regular_file_paged(path, limit);
    EXPECT_EQ(read.status, status);
    EXPECT_EQ(std::string(read.content.view()), status == read_status::ok ? content : "");
  }
}

TEST(paged_file_read, reads_a_file_of_the_stated_size_whole) {
  const vc::temp_dir dir{"vyr-unit", "a scratch directory"};
  for (const std::string& content :
       {std::string(), std::string("## 1.0.0\n"), std::string(3 * 1024 * 1024 + 7, 'x')}) {
    SCOPED_TRACE("a file of " + std::to_string(content.size()) + " bytes");
    vc::write_file(dir / "text", content);
    const paged_read exact = read_regular_file_paged(dir / "text", content.size());
    EXPECT_EQ(exact.status, read_status::ok);
    EXPECT_TRUE(exact.content.view() == content);
    if (content.empty()) continue;
    EXPECT_EQ(read_regular_file_paged(dir / "text", content.size() - 1).status,
              read_status::too_large);
  }
}

}  // namespace
}  // namespace vyr
