/*
 * Follows note lines into an installed sink and, once it is removed, to standard error.
 */
#include "note.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(note, lines_go_to_the_sink_with_a_line_break_then_back_to_stderr) {
  std::string captured;
  vc::set_note_sink([&captured](std::string_view text) { captured += text; });
  vc::note("NOTE: reference file at tests/fixtures/x.txt");
  vc::note("");
  // An empty function brings back stderr; it also drops the sink's reference to the local
  // captured.
  vc::set_note_sink({});
  EXPECT_EQ(captured, "NOTE: reference file at tests/fixtures/x.txt\n\n");

  ::testing::internal::CaptureStderr();
  vc::note("to stderr");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
  EXPECT_EQ(captured, "NOTE: reference file at tests/fixtures/x.txt\n\n");
}

}  // namespace
