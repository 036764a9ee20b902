#include "prepared_sentinel_status.hpp"

namespace vyr {
namespace {

const char* state_of(const prepared_sentinel& prepared) {
  if (!prepared.perch) return "torn";
  switch (prepared.what) {
    case prepared_sentinel::fate::roll_forward:
      return "committed";
    case prepared_sentinel::fate::discard:
      return "not_committed";
    case prepared_sentinel::fate::undecided:
      return "unknown";
  }
  return "unknown";
}

const char* action_of(const prepared_sentinel& prepared) {
  switch (prepared.what) {
    case prepared_sentinel::fate::roll_forward:
      return "roll_forward";
    case prepared_sentinel::fate::discard:
      return "discard";
    case prepared_sentinel::fate::undecided:
      return "keep";
  }
  return "keep";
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
    list.push_back({
        {"path", p.path.string()},
        {"write_id", p.write_id},
        {"version", p.perch ? nlohmann::json(p.record->version) : nlohmann::json(nullptr)},
        {"perch", p.perch ? nlohmann::json(*p.perch) : nlohmann::json(nullptr)},
        {"state", state_of(p)},
        {"action", action_of(p)},
        {"problem", p.problem.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.problem)},
    });
  }
  return list;
}

}  // namespace vyr
