// One environment variable of the test process, set or removed for a scope and restored after.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

namespace vc {

// Sets `name` to the value, or removes it for none; restores the value it had, byte for byte
// (unset again when it was unset), on destruction. Throws std::system_error when the change
// cannot be made.
class scoped_env {
 public:
  scoped_env(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* previous = ::getenv(name)) previous_ = previous;
    if ((value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name)) != 0) {
      throw std::system_error(errno, std::generic_category(),
                              std::string("cannot change environment variable ") + name);
    }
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

}  // namespace vc
