/*
 * Renders the result of a spool lookup in two forms, a line of text for people and a JSON object
 * for scripts. The text passes each string of the lookup through single_line; the JSON keeps the
 * strings as found, except for a time in SQLite's shape.
 */
#include "last_notice_format.hpp"

#include "diagnostic.hpp"

namespace vyr {
namespace {

nlohmann::json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// SQLite's CURRENT_TIMESTAMP ("2026-05-15 09:12:44", UTC) in ISO 8601 with its zone, for
// scripts; a time a host wrote in another shape is given as it is.
nlohmann::json iso_8601_utc(const std::optional<std::string>& time) {
  // Only the length and the space at index 10 are tested, not the digits: "2026-05-15 09:12:44"
  // becomes "2026-05-15T09:12:44Z", while a time with fractions of a second is longer than 19 and
  // passes through unchanged.
  if (!time || time->size() != 19 || (*time)[10] != ' ') return optional_json(time);
  return time->substr(0, 10) + 'T' + time->substr(11) + 'Z';
}

}  // namespace

std::string last_notice_text(const last_notice_lookup& lookup) {
  if (!lookup.perch) {
    // A problem without a perch means that the search for the perch itself failed.
    return lookup.problem ? "cannot look: " + single_line(*lookup.problem) : "no perch to look in";
  }
  const std::string perch = "perch " + single_line(*lookup.perch);
  // Comes before the test for a notice, because a failed read leaves the notice absent too and
  // would otherwise be shown as "none".
  if (lookup.problem)
    return "cannot read the spool of " + perch + ": " + single_line(*lookup.problem);
  if (!lookup.notice) return "none in " + perch;
  const version_notice& notice = *lookup.notice;
  const auto named = [](const std::optional<std::string>& version) {
    return version ? single_line(*version) : std::string("?");
  };
  std::string text =
      "last in " + perch + ": " + named(notice.from_version) + " → " + named(notice.to_version);
  if (notice.created_at) text += " (" + single_line(*notice.created_at) + " UTC)";
  return text;
}

nlohmann::json last_notice_json(const last_notice_lookup& lookup) {
  // A null pointer stands for no notice: the object keeps all its members, with found false and
  // the notice's own three null.
  const version_notice* notice = lookup.notice ? &*lookup.notice : nullptr;
  return {
      {"perch", optional_json(lookup.perch)},
      {"found", notice != nullptr},
      {"created_at", notice != nullptr ? iso_8601_utc(notice->created_at) : nullptr},
      {"from_version", notice != nullptr ? optional_json(notice->from_version) : nullptr},
      {"to_version", notice != nullptr ? optional_json(notice->to_version) : nullptr},
      {"problem", optional_json(lookup.problem)},
  };
}

}  // namespace vyr
