// Test helper: changes one environment variable and restores it on destruction.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

#include "env_guard.hpp"

namespace vc::testing {

class scoped_env {
 public:
  scoped_env(const char* name, std::optional<std::string> value)
      : name_(name), previous_(get_env(name)) {
    set_env(name_, value);
  }
  // Never throws: a restore that fails leaves the variable as the test set it.
  ~scoped_env() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace vc::testing
