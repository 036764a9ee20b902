#include "prepared_sentinel_status.hpp"

namespace vyr {
namespace {

// How status's JSON names a prepared sentinel's state and what the next hook run does with it.
struct fate_names {
  const char* state;
  const char* action;
};

fate_names names_of(const prepared_sentinel& prepared) {
  fate_names names{"unknown", "keep"};
  switch (prepared.what) {
    case prepared_sentinel::fate::roll_forward:
      names = {"committed", "roll_forward"};
      break;
    case prepared_sentinel::fate::discard:
      names = {"not_committed", "discard"};
      break;
    case prepared_sentinel::fate::undecided:
      break;
  }
  // One torn while it was written names no perch.
  if (!prepared.perch) names.state = "torn";
  return names;
}

}  // namespace

std::string prepared_sentinel_text(const prepared_sentinel& prepared) {
  std::string text;
  if (!prepared.perch) {
    text =
        "torn (a hook run was killed while writing it), so no notice can have followed: the "
        "next hook run discards it";
  } else {
    text = prepared.record->version + " for perch " + *prepared.perch + ", ";
    switch (prepared.what) {
      case prepared_sentinel::fate::roll_forward:
        text += "whose spool holds its notice: the next hook run rolls it forward";
        break;
      case prepared_sentinel::fate::discard:
        text += "whose spool lacks its notice: the next hook run discards it";
        break;
      case prepared_sentinel::fate::undecided:
        text += "whose spool cannot be read (" + prepared.problem +
                "): the next hook run keeps it and does nothing";
        break;
    }
  }
  return text + " (" + prepared.path.string() + ")";
}

nlohmann::json prepared_sentinels_json(const std::vector<prepared_sentinel>& prepared) {
  nlohmann::json list = nlohmann::json::array();
  for (const prepared_sentinel& p : prepared) {
    const fate_names names = names_of(p);
    list.push_back({
        {"path", p.path.string()},
        {"write_id", p.write_id},
        {"version", p.perch ? nlohmann::json(p.record->version) : nlohmann::json(nullptr)},
        {"perch", p.perch ? nlohmann::json(*p.perch) : nlohmann::json(nullptr)},
        {"state", names.state},
        {"action", names.action},
        {"problem", p.problem.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.problem)},
    });
  }
  return list;
}

}  // namespace vyr
