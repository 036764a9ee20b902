#include "env_lock.hpp"

#include <exception>

namespace vc {

constinit env_lock ENV_LOCK;

env_lock::guard::guard(env_lock& lock)
    : lock_(lock), uncaught_at_entry_(std::uncaught_exceptions()) {
  ++lock_.waiting_;
  lock_.mutex_.lock();
  --lock_.waiting_;
}

env_lock::guard::~guard() {
  // More exceptions in flight than at acquisition: the holder is unwinding from a failure.
  if (std::uncaught_exceptions() > uncaught_at_entry_) lock_.poisoned_.store(true);
  lock_.mutex_.unlock();
}

}  // namespace vc
