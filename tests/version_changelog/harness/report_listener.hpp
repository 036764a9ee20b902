// The harness's report, written from GoogleTest's events in place of GoogleTest's own printer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "harness/report_format.hpp"
#include "harness/slow_case_watch.hpp"

namespace vc::harness {

class report_listener : public ::testing::EmptyTestEventListener {
 public:
  // A case still running this long after its start is named once on the report's stream.
  static constexpr std::chrono::seconds slow_case_after{60};

  // Writes to out; with capture_notes each case's notes are kept for its output block instead of
  // going live to stderr. table_size is the number of cases known, for the filtered-out count.
  report_listener(std::ostream& out, report_style style, bool capture_notes,
                  std::size_t table_size);

  void OnTestIterationStart(const ::testing::UnitTest& unit_test, int iteration) override;
  void OnTestStart(const ::testing::TestInfo& test_info) override;
  void OnTestPartResult(const ::testing::TestPartResult& result) override;
  void OnTestEnd(const ::testing::TestInfo& test_info) override;
  void OnTestIterationEnd(const ::testing::UnitTest& unit_test, int iteration) override;

 private:
  void write(const std::string& text);

  std::ostream& out_;
  report_style style_;
  bool capture_notes_;
  std::size_t table_size_;
  std::chrono::steady_clock::time_point started_;
  std::string current_output_;
  std::vector<case_report> reports_;
  std::mutex out_mutex_;  // the slow-case notice is written from the watch's thread
  slow_case_watch slow_cases_;
};

// Replaces GoogleTest's default printer with the harness's report; the XML writer stays.
void install_report_listener(std::ostream& out, report_style style, bool capture_notes,
                             std::size_t table_size);

}  // namespace vc::harness
