#include "logger/json_encoder.h"

#include <algorithm>

#include "logger/caller_text.h"
#include "logger/time_text.h"

namespace logger {
namespace {

// Bytes a JSON text string holds as they are: printable ASCII other than the
// quote and the backslash.
bool StandsAsIs(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

// Appends `text` as a JSON string. Almost every message, key and value the
// importer logs is plain ASCII, which needs no escaping and no detour through
// a JSON value; anything else is written by JsonText.
void AppendJsonString(std::string& line, std::string_view text) {
  if (!std::all_of(text.begin(), text.end(), StandsAsIs)) {
    line += JsonText(std::string(text));
    return;
  }
  line += '"';
  line += text;
  line += '"';
}

void AppendJsonValue(std::string& line, const nlohmann::ordered_json& value) {
  if (value.is_string()) {
    AppendJsonString(line, value.get_ref<const std::string&>());
  } else {
    line += JsonText(value);
  }
}

}  // namespace

std::string JsonText(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonEncoder::Encode(const Entry& entry) const {
  std::string line;
  line.reserve(256);  // most lines fit: one allocation instead of one per doubling
  line += "{\"level\":";
  AppendJsonString(line, LevelName(entry.level));
  line += ",\"ts\":";
  AppendJsonString(line, Rfc3339Seconds(entry.time));
  line += ",\"caller\":";
  AppendJsonString(line, ShortCaller(entry.caller));
  line += ",\"msg\":";
  AppendJsonString(line, entry.message);
  const auto add = [&line](const Field& field) {
    line += ',';
    AppendJsonString(line, field.key);
    line += ':';
    AppendJsonValue(line, field.value);
  };
  for (const Field& field : entry.fixed_fields) add(field);
  for (const Field& field : entry.call_fields) add(field);
  line += "}\n";
  return line;
}

}  // namespace logger
