#include "file_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_io.hpp"
#include "temp_dir.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

TEST(bounded_file_read, reads_a_file_up_to_the_limit_and_refuses_more) {
  const vc::temp_dir dir{"vyr-unit", "a scratch directory"};
  vc::write_file(dir / "ten", "0123456789");
  const bounded_read exact = read_regular_file(dir / "ten", 10);
  EXPECT_EQ(exact.status, read_status::ok);
  EXPECT_EQ(exact.content, "0123456789");
  EXPECT_EQ(exact.info.st_size, 10);

  const bounded_read over = read_regular_file(dir / "ten", 9);
  EXPECT_EQ(over.status, read_status::too_large);
  EXPECT_EQ(over.content, "");
}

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
  EXPECT_EQ(whole.content, payload);
}

}  // namespace
}  // namespace vyr
