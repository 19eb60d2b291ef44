#include "initialize/logger_config.h"

#include <limits>
#include <variant>

#include <fmt/format.h>

#include "commons/strutil/ascii.h"
#include "commons/strutil/blank.h"

namespace initialize {
namespace {

using Json = nlohmann::json;

// A key of the logger configuration and the member it fills.
struct ConfigField {
  std::string_view key;
  std::variant<std::int64_t LoggerConfig::*, std::string LoggerConfig::*> member;
};

constexpr ConfigField kFields[] = {
    {"loggerMaxSizeInMBs", &LoggerConfig::LoggerMaxSizeInMBs},
    {"loggerMaxAgeInDays", &LoggerConfig::LoggerMaxAgeInDays},
    {"loggerMaxBackups", &LoggerConfig::LoggerMaxBackups},
    {"loggerLogLevel", &LoggerConfig::LoggerLogLevel},
};

// The value for `key`: the exact key if present, else the first that differs
// only in letter case.
const Json* Find(const Json& object, std::string_view key) {
  if (auto it = object.find(key); it != object.end()) return &*it;
  for (const auto& [name, value] : object.items()) {
    if (strutil::EqualFoldASCII(name, key)) return &value;
  }
  return nullptr;
}

Status Assign(LoggerConfig& config, const ConfigField& field, const Json& value) {
  if (value.is_null()) return {};
  if (const auto* number = std::get_if<std::int64_t LoggerConfig::*>(&field.member)) {
    if (value.is_number_integer() &&
        !(value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
      config.*(*number) = value.get<std::int64_t>();
      return {};
    }
    return Fail(fmt::format("field {}: {} is not a whole number within 64 bits", field.key, value.dump()));
  }
  if (!value.is_string()) return Fail(fmt::format("field {}: {} is not a text", field.key, value.dump()));
  config.*std::get<std::string LoggerConfig::*>(field.member) = value.get<std::string>();
  return {};
}

}  // namespace

bool LoggerConfig::Valid() const {
  return !strutil::IsBlank(LoggerLogLevel) && LoggerMaxSizeInMBs > 0 && LoggerMaxAgeInDays > 0 &&
         LoggerMaxBackups > 0;
}

Result<LoggerConfig> DecodeLoggerConfig(std::string_view body) {
  Json json;
  try {
    json = Json::parse(body);
  } catch (const Json::parse_error& e) {
    return Fail(fmt::format("decode logger configuration: {}", e.what()));
  }
  LoggerConfig config;
  if (json.is_null()) return config;
  if (!json.is_object()) return Fail(fmt::format("decode logger configuration: a {} is not an object", json.type_name()));
  for (const ConfigField& field : kFields) {
    const Json* value = Find(json, field.key);
    if (value == nullptr) continue;
    if (auto assigned = Assign(config, field, *value); !assigned) {
      return FailWrap("decode logger configuration", assigned.error());
    }
  }
  return config;
}

nlohmann::ordered_json ToJson(const LoggerConfig& config) {
  return {
      {"loggerMaxSizeInMBs", config.LoggerMaxSizeInMBs},
      {"loggerMaxAgeInDays", config.LoggerMaxAgeInDays},
      {"loggerMaxBackups", config.LoggerMaxBackups},
      {"loggerLogLevel", config.LoggerLogLevel},
  };
}

}  // namespace initialize
