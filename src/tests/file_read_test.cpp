#include "file_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "file_io.hpp"
#include "temp_dir.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

// A file read within a limit: its size, and the limit as its size plus `slack`.
struct limit_case {
  const char* name;
  std::size_t size;
  long slack;
  read_status status;
};

void PrintTo(const limit_case& c, std::ostream* out) {
  *out << c.name;
}

class bounded_file_read : public ::testing::TestWithParam<limit_case> {};

TEST_P(bounded_file_read, reads_a_file_up_to_the_limit_and_refuses_more) {
  const limit_case& c = GetParam();
  const vc::temp_dir dir{"vyr-unit", "a scratch directory"};
  std::string content(c.size, 'x');
  for (std::size_t at = 0; at < content.size(); at += 4093) content[at] = '\n';
  vc::write_file(dir / "text", content);
  const auto limit = static_cast<std::size_t>(static_cast<long>(c.size) + c.slack);

  const bounded_read read = read_regular_file(dir / "text", limit);

  EXPECT_EQ(read.status, c.status);
  EXPECT_TRUE(read.content.view() == (c.status == read_status::ok ? content : ""))
      << "read " << read.content.view().size() << " bytes of " << content.size();
  EXPECT_EQ(read.info.st_size, static_cast<off_t>(c.size));
}

INSTANTIATE_TEST_SUITE_P(
    file, bounded_file_read,
    ::testing::Values(limit_case{"empty", 0, 0, read_status::ok},
                      limit_case{"ten_bytes_at_the_limit", 10, 0, read_status::ok},
                      limit_case{"ten_bytes_one_over_the_limit", 10, -1, read_status::too_large},
                      limit_case{"megabytes_at_the_limit", 3 * 1024 * 1024 + 7, 0, read_status::ok},
                      limit_case{"megabytes_one_over_the_limit", 3 * 1024 * 1024 + 7, -1,
                                 read_status::too_large}),
    ::testing::PrintToStringParamName());

// The size stat gives decides the room the text first gets; the read must still find the file's
// end, and the limit, when the content is longer, as for a file growing while it is read. Files
// under /proc are regular, say they hold nothing, and do hold text.
class growing_file_read : public ::testing::TestWithParam<limit_case> {};

TEST_P(growing_file_read, reads_past_the_stated_size_up_to_the_limit) {
  const limit_case& c = GetParam();
  const std::string path = "/proc/self/cmdline";
  std::ifstream stream(path, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(stream),
                            std::istreambuf_iterator<char>()};
  ASSERT_FALSE(content.empty()) << path << " gave no text to test with";
  const auto limit = static_cast<std::size_t>(static_cast<long>(content.size()) + c.slack);

  const bounded_read read = read_regular_file(path, limit);

  EXPECT_EQ(read.status, c.status);
  EXPECT_EQ(std::string(read.content.view()), c.status == read_status::ok ? content : "");
}

INSTANTIATE_TEST_SUITE_P(proc_file, growing_file_read,
                         ::testing::Values(limit_case{"room_to_spare", 0, 5000, read_status::ok},
                                           limit_case{"exactly_the_limit", 0, 0, read_status::ok},
                                           limit_case{"one_byte_over_the_limit", 0, -1,
                                                      read_status::too_large}),
                         ::testing::PrintToStringParamName());

TEST(bounded_file_read, tells_missing_from_non_regular_files) {
  const vc::temp_dir dir{"vyr-unit", "a scratch directory"};
  EXPECT_EQ(read_regular_file(dir / "missing", 100).status, read_status::missing);
  EXPECT_EQ(read_regular_file(dir.path(), 100).status, read_status::not_regular);
  // Opening a FIFO for reading would wait for a writer; it must be refused at once instead.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_regular_file(dir / "fifo", 100).status, read_status::not_regular);
}

TEST(bounded_stream_read, stops_once_the_limit_is_passed) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  unique_fd read_end(ends[0]);
  unique_fd write_end(ends[1]);
  const std::string payload(1000, 'p');
  ASSERT_EQ(::write(write_end.get(), payload.data(), payload.size()), 1000);

  // The writer is still open: a reader that waited for end of input would hang here.
  EXPECT_EQ(read_stream(read_end.get(), 999).status, read_status::too_large);

  write_end.reset();
  int again[2];
  ASSERT_EQ(::pipe(again), 0);
  unique_fd second_read(again[0]);
  {
    unique_fd second_write(again[1]);
    ASSERT_EQ(::write(second_write.get(), payload.data(), payload.size()), 1000);
  }
  const bounded_read whole = read_stream(second_read.get(), 1000);
  EXPECT_EQ(whole.status, read_status::ok);
  EXPECT_TRUE(whole.content.view() == payload);
}

}  // namespace
}  // namespace vyr
