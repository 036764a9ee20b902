/*
 * Carries out a chosen fault around one run of the real tool: a possible step before it, then
 * changes to the sentinel, spool, markers or output, and last the exit status. The trigger is not
 * looked at here, so the caller decides whether a fault applies. The run context supplies the
 * paths, the arguments and the sentinel's content from before the run. Spool edits work on the
 * session perch and do nothing without one, except that an added notice gets a perch made for it.
 */
#include "effects.hpp"

#include <signal.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "sentinel_reader.hpp"
#include "spool_edit.hpp"

namespace faults {
namespace {

namespace fs = std::filesystem;

// Turns an absent setting into an error naming it, so a fault short of its input fails instead of
// acting on an empty value.
std::string required(const std::optional<std::string>& value, const char* what) {
  if (!value) throw std::invalid_argument(std::string("the fault needs ") + what);
  return *value;
}

// Unlike vc::replace_all, this rejects an empty search text. The search resumes after each
// inserted text: replacing "a" with "aa" in "aba" gives "aabaa".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) throw std::invalid_argument("VYR_FAULT_TEXT must name the text to replace");
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every <step_count>...</step_count> element holds the given count instead.
std::string with_step_count(std::string body, std::string_view count) {
  constexpr std::string_view open = "<step_count>";
  constexpr std::string_view close = "</step_count>";
  // For "<step_count>1</step_count>" and a count of "7", the position moves to 12, past the
  // opening tag; the one character up to 13 is replaced, and the search resumes at 26, past the
  // closing tag. An opening tag with no closing one ends the loop and leaves the rest as it was.
  for (std::size_t at = body.find(open); at != std::string::npos; at = body.find(open, at)) {
    at += open.size();
    const std::size_t end = body.find(close, at);
    if (end == std::string::npos) break;
    body.replace(at, end - at, count);
    at += count.size() + close.size();
  }
  return body;
}

// Gives compact JSON with keys in insertion order. Bytes that are not UTF-8 become replacement
// characters instead of making dump throw, which matters when old sentinel content is embedded.
std::string sentinel_text(const nlohmann::ordered_json& content) {
  return content.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A sentinel that is already absent is no error: remove then reports none, and only a real failure
// throws.
void remove_sentinel(const run_context& context) {
  std::error_code error;
  fs::remove(context.sentinel_path(), error);
  if (error) throw std::system_error(error, "cannot remove the sentinel");
}

// Marks only a directory that already exists; a missing perch is not created.
void write_marker(const fs::path& perch) {
  std::error_code error;
  if (fs::is_directory(perch, error)) vc::write_file(perch / ".more-done", "");
}

// Edits the notices in the session perch's spool; a run without a perch has none.
void edit_bodies(const run_context& context, const std::function<std::string(std::string)>& edit) {
  if (context.session_perch) edit_notice_bodies(*context.session_perch / vc::spool_file_name, edit);
}

// Moves the spool into a sibling directory, so a perch named "a" loses it to "a-stray". Without a
// session perch or a spool nothing happens.
void move_spool(const run_context& context) {
  if (!context.session_perch) return;
  const fs::path spool = *context.session_perch / vc::spool_file_name;
  std::error_code missing;
  if (!fs::exists(spool, missing)) return;
  const fs::path elsewhere = context.session_perch->parent_path() /
                             (context.session_perch->filename().string() + "-stray");
  fs::create_directories(elsewhere);
  fs::rename(spool, elsewhere / vc::spool_file_name);
}

void add_notice_somewhere(const run_context& context) {
  const fs::path perch = context.session_perch
                             ? *context.session_perch
                             : vc::perch_path(context.home_directory(), "unclaimed");
  fs::create_directories(perch);
  add_notice(perch / vc::spool_file_name);
}

}  // namespace

void act_before(const fault& active, const run_context& context) {
  if (active.what != effect::sentinel_written_first) return;
  // The version is the second argument; with fewer than two arguments the fault's text takes its
  // place.
  const std::string version = context.arguments.size() > 1 ? context.arguments[1] : active.text;
  vc::write_file(context.sentinel_path(), sentinel_text({{"version", version}}));
}

void act_after(const fault& active, const run_context& context) {
  switch (active.what) {
    // These effects have no work after the run: the exit code and the kill belong to end_of_run,
    // and the early sentinel to act_before.
    case effect::none:
    case effect::exit_code:
    case effect::killed:
    case effect::sentinel_written_first:
      return;
    case effect::stdout_text:
      std::cout << active.text << std::flush;
      return;
    // Only the replacement text is written here; nothing in this function holds back the real
    // tool's stderr.
    case effect::stderr_replaced:
      std::cerr << active.text << std::flush;
      return;
    case effect::step_count:
      edit_bodies(context,
                  [&](std::string body) { return with_step_count(std::move(body), active.text); });
      return;
    case effect::body_replace:
      edit_bodies(context, [&](std::string body) {
        return replace_all(std::move(body), active.text, active.replacement);
      });
      return;
    case effect::body_append:
      edit_bodies(context, [&](std::string body) { return body + active.text; });
      return;
    case effect::plugin_root_expanded: {
      const std::string root = required(context.plugin_root, "CLAUDE_PLUGIN_ROOT");
      edit_bodies(context, [&](std::string body) {
        return replace_all(std::move(body), "$CLAUDE_PLUGIN_ROOT", root);
      });
      return;
    }
    case effect::notice_added:
      add_notice_somewhere(context);
      return;
    case effect::notice_duplicated:
      if (context.session_perch) duplicate_notices(*context.session_perch / vc::spool_file_name);
      return;
    case effect::notice_relabelled:
      if (context.session_perch) {
        relabel_notices(*context.session_perch / vc::spool_file_name, "version_change");
      }
      return;
    case effect::spool_moved:
      move_spool(context);
      return;
    case effect::sentinel_deleted:
      remove_sentinel(context);
      return;
    case effect::sentinel_kept:
      // Restoring a home that had no sentinel means removing the one the run wrote.
      if (context.sentinel_before) {
        vc::write_file(context.sentinel_path(), *context.sentinel_before);
      } else {
        remove_sentinel(context);
      }
      return;
    case effect::sentinel_respaced:
      if (const auto now = vc::sentinel_bytes(context.home_directory())) {
        // Finds the first colon between two quoted strings, so {"version":"1.10.9"} becomes
        // {"version": "1.10.9"}: the same JSON in different bytes. A sentinel without that
        // sequence is left alone.
        const std::size_t colon = now->find("\":\"");
        if (colon != std::string::npos) {
          vc::write_file(context.sentinel_path(), std::string(*now).replace(colon, 3, "\": \""));
        }
      }
      return;
    case effect::sentinel_rewritten: {
      const std::string version =
          active.text.empty() ? required(context.current_version, "QMX_OVERRIDE_PKG_VERSION")
                              : active.text;
      vc::write_file(context.sentinel_path(), sentinel_text({{"version", version}}));
      return;
    }
    case effect::sentinel_keeps_old:
      vc::write_file(
          context.sentinel_path(),
          sentinel_text({{"version", required(context.current_version, "QMX_OVERRIDE_PKG_VERSION")},
                         {"previous", context.sentinel_before.value_or("")}}));
      return;
    case effect::marker_in_psyche_perch:
      // Needs a live session perch. For a perch named "a" the marker goes into its sibling
      // "a-psyche", if that directory exists.
      if (context.session_perch && context.live_perch) {
        write_marker(context.session_perch->parent_path() /
                     (context.session_perch->filename().string() + "-psyche"));
      }
      return;
    case effect::marker_in_live_perch:
      if (context.session_perch && context.live_perch) write_marker(*context.session_perch);
      return;
  }
}

int end_of_run(const fault& active, const real_exit& real) {
  // An exit-code fault wins even when the real tool died by a signal. Text that does not begin
  // with a number makes stoi throw.
  if (active.what == effect::exit_code) return std::stoi(active.text);
  const int signal = active.what == effect::killed ? SIGKILL : real.signal;
  if (signal == 0) return real.code;
  // Death by a signal skips the normal flush at exit, so buffered output is written first. The
  // default action is then restored, so that an inherited ignore or a handler does not absorb the
  // signal.
  std::cout.flush();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  // Reached when raising the signal did not end the process, for instance because it is blocked or
  // its default action is to ignore it.
  throw std::runtime_error("still alive after raising signal " + std::to_string(signal));
}

}  // namespace faults
