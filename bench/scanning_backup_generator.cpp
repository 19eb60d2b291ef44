/*
 * Builds synthetic scanning instances for the benchmarks and writes them as backup records.
 * GenerateScanningInstance derives an instance's varying fields from its index, so no state is
 * carried from one record to the next. ScanningInstanceJson then turns an instance into its JSON
 * text. The instance also carries the status and health the target is expected to store; these
 * stay out of the JSON.
 */
#include "scanning_backup_generator.h"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "generated_values.h"

namespace bench {
namespace {

// A fixed mix of the states a fleet shows, with what the target stores for
// each; most instances are connected and healthy.
struct StatusForm {
  // Goes into the record as its `status`.
  const char* backup;
  const char* stored;
};
// Repeated entries act as weights: three of six indexes are connected, and index 5, 11 or 17 has
// no license.
constexpr std::array<StatusForm, 6> kStatuses = {{{"connected", "CONNECTED"},
                                                  {"connected", "CONNECTED"},
                                                  {"connected", "CONNECTED"},
                                                  {"disconnected", "DISCONNECTED"},
                                                  {"pending", "PENDING"},
                                                  {"no license", "NO_LICENSE"}}};

// Pairs the `statusCode` of the backup with the health the target stores for it.
struct HealthForm {
  std::int32_t code;
  const char* stored;
};
// Seven entries against six statuses: the two cycles share no factor, so all 42 pairings occur
// before the pattern repeats.
constexpr std::array<HealthForm, 7> kHealth = {{{200, "OPERATIONAL"},
                                                {200, "OPERATIONAL"},
                                                {200, "OPERATIONAL"},
                                                {501, "MINOR_ISSUES"},
                                                {502, "SIGNIFICANT_ISSUES"},
                                                {503, "CRITICAL_ISSUES"},
                                                {500, "UNKNOWN"}}};

// A base64-looking settings blob of `size` characters.
std::string Blob(std::uint64_t seed, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The loop leaves the last two characters as '=' padding. Its test adds to `i` because `size -
  // 2` would wrap around for sizes below 2.
  std::string blob(size, '=');
  std::uint64_t bits = Mix(seed);
  for (std::size_t i = 0; i + 2 < size; ++i) {
    // Ten characters of six bits use 60 of the 64 bits, so a new value is needed at every tenth
    // position.
    if (i % 10 == 0) bits = Mix(bits);
    blob[i] = kAlphabet[bits & 63];
    bits >>= 6;
  }
  return blob;
}

// The seed uses the path's length, not its text: index 2 with the 17 characters of
// "/config/scan.json" gives 2 * 131 + 17 = 279. `sha256` is made from the seed and is not a hash
// of `data`.
ScanningSetting Setting(std::size_t index, const char* path, std::size_t size) {
  const std::uint64_t seed = index * 131 + std::char_traits<char>::length(path);
  return {.path = path, .data = Blob(seed, size), .sha256 = Hex64(seed)};
}

}  // namespace

// `fleet` enters only the id, and only by its low eight bits, so fleets 0 and 256 give the same
// ids. The id has 24 hex digits, the length of an ObjectId: fleet 1, index 10 gives
// 65c0ff01000000000000000a.
ScanningInstance GenerateScanningInstance(std::string_view product_type, std::size_t index, unsigned fleet,
                                          std::size_t large_setting_bytes) {
  const auto& status = kStatuses[index % kStatuses.size()];
  const auto& health = kHealth[index % kHealth.size()];
  const auto i64 = static_cast<std::int64_t>(index);
  // Addresses spell the index in three bytes: 66051 is 0x010203 and gives 10.1.2.3. Enrolment
  // moves on by one second per index, with the last report a day later and the last sighting an
  // hour after that. Index 3 is disconnected with code 501, so it carries the two status messages,
  // which code 200 leaves empty.
  ScanningInstance instance{
      .product_type = std::string(product_type),
      .id = fmt::format("65c0ff{:02x}{:016x}", fleet & 255, index),
      .name = fmt::format("scanner-{:06}", index),
      .url = fmt::format("https://10.{}.{}.{}:8008", (index >> 16) & 255, (index >> 8) & 255, index & 255),
      .settings = {Setting(index, "/config/scan.json", 640), Setting(index, "/config/engines.json", 320),
                   Setting(index, "/config/network.json", 160)},
      .settings_status = "APPLIED",
      .settings_type = index % 3 == 0 ? "BY_INSTANCE" : "BY_GROUP",
      .version = "5.12.1",
      .vpack_enabled = index % 5 != 0,
      .deployment_id = fmt::format("deployment-{:08}", index),
      .status = status.backup,
      .ip = fmt::format("10.{}.{}.{}", (index >> 16) & 255, (index >> 8) & 255, index & 255),
      .enrolled_at = kEpochMs + i64 * 1000,
      .last_reported = kEpochMs + 86'400'000 + i64 * 1000,
      .last_seen = kEpochMs + 90'000'000 + i64 * 1000,
      .group_id = fmt::format("65c0beef{:016x}", index % kGroups),
      .api_key = Hex64(index * 7 + 3).substr(0, 40),
      .vpack_version = "2024.05.17.1",
      .status_code = health.code,
      .platform = index % 4 == 0 ? "windows" : "linux",
      .licence = {.expiration = 1'900'000'000 + i64,
                  .license_type = "commercial",
                  .product_name = "Core Scanning",
                  .licensed_engines = {"avx", "deep-scan", "reputation", "sandbox"},
                  .product_id = "zncore-prod",
                  .max_device_count = 250},
      .status_messages = health.code == 200
                             ? std::vector<std::string>{}
                             : std::vector<std::string>{"engine definitions are out of date", "disk 85% full"},
      .stored_status = status.stored,
      .health_status = health.stored,
  };
  // Comes fourth, after the three fixed settings; a size of 0 adds nothing.
  if (large_setting_bytes > 0) instance.settings.push_back(Setting(index, "/config/rules.bin", large_setting_bytes));
  return instance;
}

std::string ScanningInstanceJson(const ScanningInstance& instance) {
  // Made an array explicitly so that an instance without settings gives [] and not null.
  nlohmann::ordered_json settings = nlohmann::ordered_json::array();
  for (const ScanningSetting& s : instance.settings) {
    settings.push_back({{"path", s.path}, {"data", s.data}, {"sha256", s.sha256}});
  }
  const ScanningLicence& licence = instance.licence;
  // A braced list made up only of pairs that start with a string becomes a JSON object, which also
  // shapes the nested `configVersion` and `license`. The ordered type keeps the keys in the order
  // written here.
  const nlohmann::ordered_json record = {
      {"id", instance.id},
      {"name", instance.name},
      {"url", instance.url},
      {"settings", settings},
      {"settingsStatus", instance.settings_status},
      {"settingsType", instance.settings_type},
      {"settingsVersion", "17"},
      {"version", instance.version},
      {"vpackEnabled", instance.vpack_enabled},
      {"deploymentId", instance.deployment_id},
      {"productType", instance.product_type},
      {"status", instance.status},
      {"ip", instance.ip},
      {"enrolledAt", instance.enrolled_at},
      {"lastReported", instance.last_reported},
      {"lastSeen", instance.last_seen},
      {"groupId", instance.group_id},
      {"accountId", "vx8-account-0001"},
      {"isReported", true},
      {"apiKey", instance.api_key},
      {"vpackVersion", instance.vpack_version},
      {"isApplied", true},
      {"statusCode", instance.status_code},
      {"configVersion", {{"major", 3}, {"minor", 2}, {"revision", 11}}},
      {"isOutdatedConfig", false},
      {"platform", instance.platform},
      {"isCustomizedFromInstance", instance.settings_type == "BY_INSTANCE"},
      {"license",
       {{"deploymentId", instance.deployment_id},
        {"expiration", licence.expiration},
        {"licenseType", licence.license_type},
        {"productName", licence.product_name},
        {"licensedEngines", licence.licensed_engines},
        {"productId", licence.product_id},
        {"maxDeviceCount", licence.max_device_count}}},
      {"statusMessages", instance.status_messages},
  };
  // Without an indent argument, dump writes everything on one line, as a backup with one record
  // per line needs.
  return record.dump();
}

}  // namespace bench
