/*
 * Builds kiosk records of two models as plain values and renders them as the JSON objects an
 * inventory holds. Each value follows from the record's index, its fleet and the model, with no
 * clock or shared state here, so a record can be built again on its own and in any order. The two
 * public generators choose identifiers and a settings format and pass through the same helper, and
 * KioskJson then serialises either model alike.
 */
#include "kiosk_backup_generator.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "generated_values.h"

namespace bench {
namespace {

// An INI-like settings text of about `size` characters: QJ4 settings are
// kept as they are, whatever they hold.
std::string IniText(std::uint64_t seed, std::size_t size) {
  // The size is checked before each line, so the text ends with the line that reaches it. For 160
  // characters, the 8 of the header and seven lines of 24 give 176.
  std::string text = "[kiosk]\n";
  for (std::uint64_t line = 0; text.size() < size; ++line) {
    text += fmt::format("key{} = {:016x}\n", line, Mix(seed + line));
  }
  return text;
}

// A flat JSON object of about `size` characters, the form QJ5 settings take.
std::string JsonText(std::uint64_t seed, std::size_t size) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  // The object is serialised anew for each check, which is affordable only because the sizes are
  // small. Fields cycle through string, integer and boolean: option0 is hex text, option1 a number
  // below 100,000, option2 true or false.
  for (std::uint64_t field = 0; object.dump().size() < size; ++field) {
    const std::uint64_t bits = Mix(seed + field);
    const std::string key = fmt::format("option{}", field);
    switch (field % 3) {
      case 0: object[key] = fmt::format("{:016x}", bits); break;
      case 1: object[key] = static_cast<std::int64_t>(bits % 100'000); break;
      default: object[key] = (bits & 1) != 0; break;
    }
  }
  return object.dump();
}

using SettingText = std::string (*)(std::uint64_t seed, std::size_t size);

// The seed for index 2 and "browser.ini" is 2 * 131 + 11 = 273. File names shorter than 131
// characters keep the seeds of different indexes apart. The fleet takes no part, so the same
// record in another fleet has the same settings. The sha256 field comes from the seed, not from
// hashing the text.
KioskSetting Setting(std::size_t index, const char* file, std::size_t size, SettingText text) {
  const std::uint64_t seed = index * 131 + std::char_traits<char>::length(file);
  return {.path = fmt::format("kiosk/{}", file),
          .path_id = file,
          .data = text(seed, size),
          .sha256 = Hex64(seed)};
}

// A kiosk of the model; the models differ in identifiers and settings.
BenchKiosk Generate(const char* product_type, const char* prefix, std::size_t index, unsigned fleet,
                    std::vector<KioskSetting> settings) {
  const auto i64 = static_cast<std::int64_t>(index);
  // Indexes 0, 4, 8 and so on are unhealthy, which sets the status code and the status message
  // together.
  const bool healthy = index % 4 != 0;
  return BenchKiosk{
      .product_type = product_type,
      .name = fmt::format("lobby-{}-{:06}", prefix, index),
      .settings = std::move(settings),
      .settings_status = "APPLIED",
      .settings_type = index % 3 == 0 ? "BY_INSTANCE" : "BY_GROUP",
      .version = "4.8.1",
      .deployment_id = fmt::format("{}-{:02x}-{:08}", prefix, fleet & 255, index),
      .ip = fmt::format("10.{}.{}.{}", (index >> 16) & 255, (index >> 8) & 255, index & 255),
      .enrolled_at = kEpochMs + i64 * 1000,
      .last_reported = kEpochMs + 86'400'000 + i64 * 1000,
      .last_seen = kEpochMs + 90'000'000 + i64 * 1000,
      .licence = {.expiration = 1'900'000'000'000 + i64 * 86'400'000,
                  .product_name = "Kiosk Station",
                  .licensed_engines = {"av-1", "av-2", "dlp"},
                  .product_id = "KIOSK-STD",
                  .max_device_count = 1},
      .group_id = fmt::format("65c0beef{:016x}", index % kGroups),
      .api_key = Hex64(index * 7 + 3).substr(0, 32),
      .vpack_version = "4.8.1",
      .status_code = healthy ? 0 : 2,
      .status_messages = healthy ? std::vector<std::string>{} : std::vector<std::string>{"disk almost full"},
      .disk_usage_mb = 20'000 + i64 % 1000,
      .disk_total_mb = 256'000,
  };
}

}  // namespace

BenchKiosk GenerateKiosk(std::size_t index, unsigned fleet) {
  return Generate("KIOSK", "kiosk", index, fleet,
                  {Setting(index, "browser.ini", 640, IniText), Setting(index, "printer.ini", 320, IniText),
                   Setting(index, "network.ini", 160, IniText)});
}

// For the same index and fleet this shares the address, group and API key of the other model; the
// "qj5" prefix keeps name and deployment ID distinct.
BenchKiosk GenerateQJ5Kiosk(std::size_t index, unsigned fleet) {
  return Generate("QJ5", "qj5", index, fleet,
                  {Setting(index, "browser.json", 640, JsonText), Setting(index, "printer.json", 320, JsonText),
                   Setting(index, "network.json", 160, JsonText)});
}

// Keys keep the order written here, so equal kiosks give equal text. The setting's path_id is left
// out of the JSON.
std::string KioskJson(const BenchKiosk& kiosk) {
  nlohmann::ordered_json settings = nlohmann::ordered_json::array();
  for (const KioskSetting& s : kiosk.settings) {
    settings.push_back({{"path", s.path}, {"data", s.data}, {"sha256", s.sha256}});
  }
  const KioskLicence& licence = kiosk.licence;
  // The deployment ID fills three places, the record's id, its deploymentId and the licence's,
  // which must agree. The status stays "connected" even for an unhealthy kiosk; only statusCode
  // and statusMessages tell them apart. isCustomizedFromInstance is derived from settings_type, so
  // the two can't contradict each other.
  const nlohmann::ordered_json record = {
      {"id", kiosk.deployment_id},
      {"name", kiosk.name},
      {"url", fmt::format("https://{}:9443", kiosk.ip)},
      {"settings", settings},
      {"settingsStatus", kiosk.settings_status},
      {"settingsType", kiosk.settings_type},
      {"settingsVersion", "5"},
      {"version", kiosk.version},
      {"vpackEnabled", true},
      {"deploymentId", kiosk.deployment_id},
      {"productType", kiosk.product_type},
      {"status", "connected"},
      {"ip", kiosk.ip},
      {"enrolledAt", kiosk.enrolled_at},
      {"lastReported", kiosk.last_reported},
      {"lastSeen", kiosk.last_seen},
      {"license",
       {{"deploymentId", kiosk.deployment_id},
        {"expiration", licence.expiration},
        {"licenseType", "SUBSCRIPTION"},
        {"productName", licence.product_name},
        {"licensedEngines", licence.licensed_engines},
        {"productId", licence.product_id},
        {"maxDeviceCount", licence.max_device_count}}},
      {"groupId", kiosk.group_id},
      {"accountId", "vx8-account-0001"},
      {"isReported", true},
      {"apiKey", kiosk.api_key},
      {"vpackVersion", kiosk.vpack_version},
      {"isApplied", true},
      {"statusCode", kiosk.status_code},
      {"statusMessages", kiosk.status_messages},
      {"configVersion", {{"major", 3}, {"minor", 2}, {"revision", 11}}},
      {"isOutdatedConfig", false},
      {"hardwareInfo", {{"diskUsageMb", kiosk.disk_usage_mb}, {"diskTotalSpaceMb", kiosk.disk_total_mb}}},
      {"isCustomizedFromInstance", kiosk.settings_type == "BY_INSTANCE"},
  };
  return record.dump();
}

}  // namespace bench
