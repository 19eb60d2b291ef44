#include "logger/json_encoder.h"

#include "logger/caller_text.h"
#include "logger/time_text.h"

namespace logger {

std::string JsonText(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonEncoder::Encode(const Entry& entry) const {
  std::string line = "{\"level\":";
  line += JsonText(std::string(LevelName(entry.level)));
  line += ",\"ts\":" + JsonText(Rfc3339Seconds(entry.time));
  line += ",\"caller\":" + JsonText(ShortCaller(entry.caller));
  line += ",\"msg\":" + JsonText(std::string(entry.message));
  const auto add = [&line](const Field& field) {
    line += ',' + JsonText(field.key) + ':' + JsonText(field.value);
  };
  for (const Field& field : entry.fixed_fields) add(field);
  for (const Field& field : entry.call_fields) add(field);
  line += "}\n";
  return line;
}

}  // namespace logger
