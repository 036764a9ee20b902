#include "sandbox.hpp"

#include <atomic>
#include <exception>

#include "last_tool_run.hpp"

namespace vc {
namespace {

std::atomic<bool> keeping_failed{false};

}  // namespace

Sandbox::Sandbox()
    : directory_("version_changelog", "sandbox"), uncaught_at_entry_(std::uncaught_exceptions()) {}

Sandbox::~Sandbox() {
  // More exceptions in flight than at creation: the case using it is failing.
  if (keeping_failed.load() && std::uncaught_exceptions() > uncaught_at_entry_) {
    directory_.keep();
    note_kept_sandbox(root());
  }
}

void keep_failed_sandboxes(bool keep) {
  keeping_failed.store(keep);
}

}  // namespace vc
