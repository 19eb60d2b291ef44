/*
 * Turns kiosk settings into configuration records, either decoded from JSON or carried over as raw
 * text. Both routes take the record's identifier from the setting's path and stop at the first
 * setting that fails, returning its error in place of a partial list. The decoded route has two
 * steps, reading the settings and then tying the result to a policy, so the reading can be done
 * before the policy is stored. The raw route does both in one pass and does not look inside the
 * data.
 */
#include "vx8importer/product/kiosk_common/policy_configurations.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

namespace kiosk_common {
namespace {

// Finds the first slash and takes the text from there to the next slash, or to the end. For
// "a/b/c" the slash is at 1, the rest is "b/c" and the result is "b". For "a//b" the rest is "/b",
// so the piece is empty and the path is refused.
Result<std::string> PathIdentifier(std::string_view path) {
  const std::size_t slash = path.find('/');
  if (slash != std::string_view::npos) {
    std::string_view rest = path.substr(slash + 1);
    // Without a second slash, find gives npos and substr then takes the whole rest, which is how
    // "a/b" gives "b".
    std::string_view second = rest.substr(0, rest.find('/'));
    if (!second.empty()) return std::string(second);
  }
  return Fail(fmt::format("invalid path format: {}", path));
}

// How a JSON reader names a value's kind.
std::string_view KindOf(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "bool";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    // Signed, unsigned and floating-point numbers are separate kinds in the library, and all of
    // them land here.
    default:
      return "number";
  }
}

// The text as JSON, or why it is not JSON. The parser's own messages quote
// the text around the fault, so only the fault's position is kept.
Result<nlohmann::json> ParseJson(std::string_view data) {
  try {
    return nlohmann::json::parse(data);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser counts bytes from 1 and reports the end of input as size + 1. For the five bytes
    // {"a": it stops at 6, which is past the end, so the text was cut short rather than malformed.
    if (e.byte > data.size()) return Fail("unexpected end of JSON input");
    return Fail(fmt::format("invalid JSON at byte {}", e.byte));
  } catch (const nlohmann::json::exception&) {
    // This handler must follow the parse_error one, which is derived from the same base. A number
    // too large for a double, such as 1e999, ends up here.
    return Fail("a number in the JSON text is out of range");
  }
}

// An object, or null: what a JSON reader fills a map with.
bool IsObjectOrNull(const nlohmann::json& value) { return value.is_object() || value.is_null(); }

// The setting's data read as an object, else as an array of objects. When
// both readings fail, the reason is the array reading's.
Result<nlohmann::json> DecodeConfig(std::string_view data) {
  Result<nlohmann::json> parsed = ParseJson(data);
  if (!parsed) return Fail(parsed.error());
  // A literal null is accepted and kept as a JSON null; it is not turned into an empty object.
  if (IsObjectOrNull(*parsed)) return std::move(*parsed);
  if (!parsed->is_array()) {
    return Fail(fmt::format("cannot unmarshal {} into an array of objects", KindOf(*parsed)));
  }
  // Null elements pass as well, and an empty array has no wrong element, so it is accepted as it
  // is.
  const auto wrong = std::ranges::find_if_not(*parsed, IsObjectOrNull);
  if (wrong != parsed->end()) {
    // The index counts from 0: for [{"a":1}, null, 7] the message names a number at index 2.
    return Fail(fmt::format("cannot unmarshal {} at index {} into an object", KindOf(*wrong),
                            wrong - parsed->begin()));
  }
  return std::move(*parsed);
}

std::string_view OwnerTypeText(QJ4Owner owner) { return owner == QJ4Owner::kPolicy ? "policy" : "device"; }

}  // namespace

// The path is checked before the data, so a setting with both at fault is reported by its path.
// The result keeps the order of the settings, and settings that share a path identifier each get
// their own entry.
Result<std::vector<SettingConfiguration>> ReadSettingConfigurations(std::span<const VX8KioskSetting> settings) {
  std::vector<SettingConfiguration> read;
  read.reserve(settings.size());
  for (const VX8KioskSetting& setting : settings) {
    Result<std::string> path_id = PathIdentifier(setting.Path);
    if (!path_id) return Fail(path_id.error());
    Result<nlohmann::json> config = DecodeConfig(setting.Data);
    if (!config) {
      // The path goes into the message to identify the setting, since the reason from DecodeConfig
      // speaks just of kinds and positions.
      return Fail(fmt::format("failed to unmarshal data for path {}: {}", setting.Path, config.error().message()));
    }
    read.push_back(SettingConfiguration{.PathID = std::move(*path_id), .Config = std::move(*config)});
  }
  return read;
}

// Cannot fail, because the fallible work was done by ReadSettingConfigurations. The list is taken
// by value so that its JSON trees can be moved out; the two identifiers are copied into each
// record.
std::vector<QJ5PolicyConfiguration> NewPolicyConfigurations(std::vector<SettingConfiguration> read,
                                                            std::string_view account_id,
                                                            std::string_view policy_id) {
  std::vector<QJ5PolicyConfiguration> configurations;
  configurations.reserve(read.size());
  for (SettingConfiguration& setting : read) {
    configurations.push_back(QJ5PolicyConfiguration{.PolicyID = std::string(policy_id),
                                                    .Config = std::move(setting.Config),
                                                    .AccountID = std::string(account_id),
                                                    .PathID = std::move(setting.PathID)});
  }
  return configurations;
}

// A bad path is the one failure reported here, as the data is copied without being parsed. The
// settings are left untouched, so the caller may use them again.
Result<std::vector<QJ4PolicyConfiguration>> NewQJ4PolicyConfigurations(std::span<const VX8KioskSetting> settings,
                                                                       std::string_view vpack_version,
                                                                       std::string_view /*account_id*/,
                                                                       std::string_view owner_id,
                                                                       QJ4Owner owner_type) {
  std::vector<QJ4PolicyConfiguration> configurations;
  configurations.reserve(settings.size());
  for (const VX8KioskSetting& setting : settings) {
    Result<std::string> path_id = PathIdentifier(setting.Path);
    if (!path_id) return Fail(path_id.error());
    configurations.push_back(QJ4PolicyConfiguration{.OwnerID = std::string(owner_id),
                                                    .OwnerType = std::string(OwnerTypeText(owner_type)),
                                                    .VpackVersion = std::string(vpack_version),
                                                    .PathID = std::move(*path_id),
                                                    .Data = setting.Data,
                                                    .SHA256 = setting.SHA256});
  }
  return configurations;
}

}  // namespace kiosk_common
