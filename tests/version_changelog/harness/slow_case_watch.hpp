// Tells once about a case that is still running long after its start, so that a hang shows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vc::harness {

class slow_case_watch {
 public:
  // on_slow(name) is called on the watch's own thread, at most once per case, when the case is
  // still running `after` its start.
  slow_case_watch(std::chrono::milliseconds after, std::function<void(const std::string&)> on_slow);
  ~slow_case_watch();
  slow_case_watch(const slow_case_watch&) = delete;
  slow_case_watch& operator=(const slow_case_watch&) = delete;

  void case_started(std::string name);
  void case_ended();

 private:
  void watch(std::stop_token stop);

  std::chrono::milliseconds after_;
  std::function<void(const std::string&)> on_slow_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<std::string> running_;  // the case being watched, until told or ended
  std::chrono::steady_clock::time_point deadline_;
  std::jthread thread_;  // last: started after everything it uses
};

}  // namespace vc::harness
