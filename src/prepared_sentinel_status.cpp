/*
 * Turns a prepared sentinel into a sentence for people and a JSON list for programs. Both switch
 * on the same fate, prepared_sentinels_json through names_of, so a new fate needs a case in each.
 */
#include "prepared_sentinel_status.hpp"

namespace vyr {
namespace {

// How status's JSON names a prepared sentinel's state and what the next hook run does with it.
struct fate_names {
  const char* state;
  const char* action;
};

// A discard splits into three states, and the missing record is tested first: without one the
// state is "torn" whatever `stale` says.
fate_names names_of(const prepared_sentinel& prepared) {
  switch (prepared.what) {
    case prepared_sentinel::fate::roll_forward:
      return {"committed", "roll_forward"};
    case prepared_sentinel::fate::discard:
      if (!prepared.record) return {"torn", "discard"};
      return {prepared.stale ? "stale" : "not_committed", "discard"};
    case prepared_sentinel::fate::undecided:
      break;
  }
  return {"unknown", "keep"};
}

}  // namespace

std::string prepared_sentinel_text(const prepared_sentinel& prepared) {
  std::string text;
  // The lead-in needs both the record and the perch; when either is absent, the sentence starts
  // directly with what becomes of the sentinel.
  if (prepared.record && prepared.perch) {
    text = prepared.record->version + " for perch " + *prepared.perch + ", ";
  }
  switch (prepared.what) {
    case prepared_sentinel::fate::roll_forward:
      text += "whose spool holds its notice: the next hook run rolls it forward";
      break;
    case prepared_sentinel::fate::discard:
      text += prepared.why + ": the next hook run discards it";
      break;
    case prepared_sentinel::fate::undecided:
      text +=
          "cannot be settled (" + prepared.why + "): the next hook run keeps it and does nothing";
      break;
  }
  return text + " (" + prepared.path.string() + ")";
}

nlohmann::json prepared_sentinels_json(const std::optional<prepared_sentinel>& prepared) {
  // Created as an array up front, so that no prepared sentinel gives [] and not null.
  nlohmann::json list = nlohmann::json::array();
  if (!prepared) return list;
  const prepared_sentinel& p = *prepared;
  const fate_names names = names_of(p);
  const auto or_null = [](const auto& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  };
  // Each inner pair starts with a string, which makes nlohmann::json build one object from them,
  // not nested arrays.
  list.push_back({
      {"path", p.path.string()},
      {"write_id", p.record ? nlohmann::json(p.record->write_id) : nlohmann::json(nullptr)},
      {"version", p.record ? nlohmann::json(p.record->version) : nlohmann::json(nullptr)},
      {"perch", or_null(p.perch)},
      {"state", names.state},
      {"action", names.action},
      {"problem", p.why.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.why)},
  });
  return list;
}

}  // namespace vyr
