/*
 * Turns GoogleTest's events into the report and keeps the state between them. Each case collects
 * its failures, and its notes when they are captured, in current_output_, which OnTestEnd moves
 * into reports_; OnTestIterationEnd totals those for the footer. The slow-case watch runs beside
 * this from the start to the end of each case, and its notices go through write as well.
 */
#include "harness/report_listener.hpp"

#include <string_view>

#include "note.hpp"

namespace vc::harness {
namespace {

case_outcome outcome_of(const ::testing::TestResult& result) {
  if (result.Failed()) return case_outcome::failed;
  if (result.Skipped()) return case_outcome::ignored;
  return case_outcome::passed;
}

}  // namespace

// slow_cases_ is the last member, so it is destroyed before the mutex and style its callback uses.
report_listener::report_listener(std::ostream& out, report_style style, bool capture_notes,
                                 std::size_t table_size)
    : out_(out),
      style_(style),
      capture_notes_(capture_notes),
      table_size_(table_size),
      slow_cases_(slow_case_after, [this](const std::string& name) {
        write(slow_case_text(name, slow_case_after, style_));
      }) {}

void report_listener::write(const std::string& text) {
  const std::lock_guard lock(out_mutex_);
  out_ << text << std::flush;
}

void report_listener::OnTestIterationStart(const ::testing::UnitTest& unit_test, int) {
  // With --gtest_repeat the same listener sees several iterations, and each footer covers its own.
  reports_.clear();
  started_ = std::chrono::steady_clock::now();
  write(run_header(static_cast<std::size_t>(unit_test.test_to_run_count())));
}

void report_listener::OnTestStart(const ::testing::TestInfo& test_info) {
  current_output_.clear();
  if (capture_notes_) {
    set_note_sink([this](std::string_view text) { current_output_ += text; });
  }
  // Written before the watch starts, so a notice cannot come ahead of the line it repeats.
  write(case_start_text(test_info.name(), style_));
  slow_cases_.case_started(test_info.name());
}

void report_listener::OnTestPartResult(const ::testing::TestPartResult& result) {
  // Successes and skips are left out, so a skip's message is not kept.
  if (!result.failed()) return;
  current_output_ += failure_text(result.file_name(), result.line_number(), result.message());
}

void report_listener::OnTestEnd(const ::testing::TestInfo& test_info) {
  slow_cases_.case_ended();
  // The sink points into this listener: restore the default before anything else can note.
  if (capture_notes_) set_note_sink({});
  const case_outcome outcome = outcome_of(*test_info.result());
  reports_.push_back(case_report{test_info.name(), outcome, std::move(current_output_)});
  // A moved-from string has no specified content.
  current_output_.clear();
  write(case_result_text(outcome, style_));
}

void report_listener::OnTestIterationEnd(const ::testing::UnitTest&, int) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
  write(run_footer(reports_, tally(reports_, table_size_, elapsed.count()), style_));
}

void install_report_listener(std::ostream& out, report_style style, bool capture_notes,
                             std::size_t table_size) {
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  // Release hands ownership back, hence the delete. Append gives GoogleTest the new listener,
  // which keeps a reference to out, so out must outlive its use.
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new report_listener(out, style, capture_notes, table_size));
}

}  // namespace vc::harness
