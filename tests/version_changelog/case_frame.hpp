// The frame every case runs in, and the support verbs the case bodies use.
#pragma once

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "check.hpp"
#include "env_guard.hpp"
#include "env_lock.hpp"
#include "labelled_run.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "run_text.hpp"
#include "sandbox.hpp"
#include "sandbox_paths.hpp"
#include "spool_probes.hpp"
#include "standard_fixtures.hpp"
#include "text_view.hpp"
#include "tool_commands.hpp"

namespace vc {

// The run lock, a fresh sandbox, and the suite's environment pointed at it. Members release in
// reverse: environment restored, sandbox removed, lock freed (poisoned when the case is failing).
// The lock comes first: a frame waiting for it must not have touched the environment yet.
class case_frame {
 public:
  explicit case_frame(std::optional<std::string> override_version)
      : env_(EnvGuard::set(sandbox_.root(), sandbox_.root(), override_version)) {}
  explicit case_frame(std::string_view override_version)
      : case_frame(std::optional<std::string>(override_version)) {}

  // The sandbox root: home, product home and plugin root at once.
  const std::filesystem::path& root() const { return sandbox_.root(); }

 private:
  env_lock::guard lock_ = ENV_LOCK.acquire();
  Sandbox sandbox_;
  EnvGuard env_;
};

}  // namespace vc
