#include "bare_kiosk_calls.h"

#include <openssl/sha.h>
#include <time.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

namespace bench {
namespace {

void AppendText(bson_t* doc, const char* key, std::string_view value) {
  bson_append_utf8(doc, key, -1, value.data(), static_cast<int>(value.size()));
}

void AppendTexts(bson_t* doc, const char* key, const std::vector<std::string>& values) {
  bson_t array;
  bson_append_array_begin(doc, key, -1, &array);
  for (std::size_t i = 0; i < values.size(); ++i) AppendText(&array, std::to_string(i).c_str(), values[i]);
  bson_append_array_end(doc, &array);
}

// A whole number as the importer writes an "int": 32 bits when it fits.
void AppendInt(bson_t* doc, const char* key, std::int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) {
    BSON_APPEND_INT32(doc, key, static_cast<std::int32_t>(value));
  } else {
    BSON_APPEND_INT64(doc, key, value);
  }
}

// A sub-document of text fields, all empty.
void AppendEmptyTexts(bson_t* doc, const char* key, std::initializer_list<const char*> fields) {
  bson_t sub;
  bson_append_document_begin(doc, key, -1, &sub);
  for (const char* field : fields) AppendText(&sub, field, "");
  bson_append_document_end(doc, &sub);
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The licence terms as the QJ4 agent reads them. The generated values all
// stand plain in YAML; empty texts and the count are quoted.
std::string LicenceContent(const KioskLicence& licence) {
  const time_t seconds = licence.expiration / 1000;
  tm day{};
  gmtime_r(&seconds, &day);
  std::string engines;
  for (const std::string& engine : licence.licensed_engines) engines += (engines.empty() ? "" : ",") + engine;
  return fmt::format(
      "product_id: {}\nproduct_name: {}\nlicensed_to: \"\"\nlicensed_engines: {}\ndeployment: {}\nserial: \"\"\n"
      "expiration: {:02}/{:02}/{:04}\nmax_agent_count: \"{}\"\n",
      licence.product_id, licence.product_name, engines, licence.deployment_id, day.tm_mon + 1, day.tm_mday,
      day.tm_year + 1900, licence.max_device_count);
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) hex += fmt::format("{:02x}", byte);
  return hex;
}

std::string NewLicenceId() {
  bson_oid_t oid;
  bson_oid_init(&oid, nullptr);
  char hex[25];
  bson_oid_to_string(&oid, hex);
  return hex;
}

document::Bson DeviceFilter(const BenchKiosk& kiosk, std::string_view account) {
  document::Bson filter = document::NewBson();
  AppendText(filter.get(), "accountID", account);
  AppendText(filter.get(), "deviceID", kiosk.deployment_id);
  return filter;
}

document::Bson Setting(const BenchKiosk& kiosk, const KioskSetting& setting) {
  document::Bson doc = document::NewBson();
  AppendText(doc.get(), "ownerID", kiosk.deployment_id);
  AppendText(doc.get(), "ownerType", "device");
  AppendText(doc.get(), "vpackVersion", kiosk.vpack_version);
  AppendText(doc.get(), "pathID", setting.path_id);
  AppendText(doc.get(), "data", setting.data);
  AppendText(doc.get(), "sha256", setting.sha256);
  return doc;
}

document::Bson Device(const BenchKiosk& kiosk, std::string_view account, std::string_view licence_id) {
  document::Bson doc = document::NewBson();
  bson_t* d = doc.get();
  AppendText(d, "deviceID", kiosk.deployment_id);
  AppendText(d, "accountID", account);
  AppendText(d, "groupID", kiosk.group_id);
  AppendText(d, "licenseID", licence_id);
  AppendText(d, "deviceName", kiosk.name);
  AppendText(d, "hostName", kiosk.name);
  AppendEmptyTexts(d, "hardware",
                   {"versionID", "manufacturer", "modelName", "modelID", "serialNumber", "hardenedImageVersion"});
  AppendText(d, "agentVersion", kiosk.version);
  AppendText(d, "biosVersion", "");
  BSON_APPEND_DATE_TIME(d, "firstSeen", kiosk.enrolled_at);
  BSON_APPEND_DATE_TIME(d, "lastSeen", kiosk.last_seen);
  BSON_APPEND_DATE_TIME(d, "lastReport", kiosk.last_reported);
  AppendText(d, "publicIP", kiosk.ip);
  bson_t health;
  bson_append_document_begin(d, "healthStatus", -1, &health);
  AppendInt(&health, "code", kiosk.status_code);
  AppendTexts(&health, "messages", kiosk.status_messages);
  BSON_APPEND_INT64(&health, "diskUsageMB", kiosk.disk_usage_mb);
  BSON_APPEND_INT64(&health, "diskTotalSpaceMB", kiosk.disk_total_mb);
  bson_append_document_end(d, &health);
  AppendEmptyTexts(d, "znCore", {"deploymentID", "version"});
  bson_t geo;
  bson_append_document_begin(d, "geoLocation", -1, &geo);
  AppendEmptyTexts(&geo, "country", {"name", "iso2Code"});
  AppendEmptyTexts(&geo, "coordinates", {"latitude", "longitude"});
  bson_append_document_end(d, &geo);
  BSON_APPEND_NULL(d, "networkAdapter");
  AppendText(d, "os", "");
  bson_t settings;
  bson_append_document_begin(d, "deviceSettings", -1, &settings);
  BSON_APPEND_BOOL(&settings, "inheritPolicy", kiosk.InheritsGroupPolicy());
  bson_append_document_end(d, &settings);
  BSON_APPEND_NULL(d, "tags");
  return doc;
}

document::Bson Licence(const BenchKiosk& kiosk, std::string_view account, std::string_view licence_id) {
  const std::string content = LicenceContent(kiosk.licence);
  document::Bson doc = document::NewBson();
  bson_t* d = doc.get();
  AppendText(d, "licenseID", licence_id);
  AppendText(d, "deviceID", kiosk.deployment_id);
  AppendText(d, "accountID", account);
  AppendText(d, "content", content);
  AppendText(d, "sha256", Sha256Hex(content));
  AppendText(d, "licenseType", "byol");
  BSON_APPEND_DATE_TIME(d, "expiredAt", kiosk.licence.expiration);
  BSON_APPEND_INT64(d, "version", 1);
  BSON_APPEND_DATE_TIME(d, "createdAt", NowMs());
  BSON_APPEND_DATE_TIME(d, "updatedAt", NowMs());
  return doc;
}

document::Bson PlatformDevice(const BenchKiosk& kiosk, std::string_view account, std::string_view licence_id) {
  document::Bson doc = document::NewBson();
  bson_t* d = doc.get();
  AppendText(d, "account_id", account);
  AppendText(d, "deviceID", kiosk.deployment_id);
  AppendText(d, "deviceName", kiosk.name);
  AppendText(d, "deviceType", "kiosk");
  AppendText(d, "productType", "KIOSK");
  AppendText(d, "groupID", kiosk.group_id);
  AppendText(d, "version", kiosk.version);
  AppendText(d, "localIP", kiosk.ip);
  BSON_APPEND_INT64(d, "lastSeen", kiosk.last_seen);
  BSON_APPEND_INT64(d, "lastReport", kiosk.last_reported);
  AppendText(d, "healthStatus", std::to_string(kiosk.status_code));
  AppendText(d, "licenseID", licence_id);
  if (!kiosk.status_messages.empty()) AppendTexts(d, "healthStatusMessage", kiosk.status_messages);
  BSON_APPEND_NULL(d, "tags");
  return doc;
}

Status InsertOne(mongoc_collection_t* collection, const document::Bson& doc) {
  bson_error_t error;
  if (!mongoc_collection_insert_one(collection, doc.get(), nullptr, nullptr, &error)) {
    return Fail(mongodb::ToError(error));
  }
  return {};
}

}  // namespace

BareKioskCollections BareKioskCollections::Open(const mongodb::Client& client) {
  return {.devices = client.Collection("pmp_device", "qj4_devices"),
          .settings = client.Collection("pmp_device", "qj4_vpacks"),
          .licences = client.Collection("pmp_device", "qj4_licenses"),
          .platform = client.Collection("vantor_console", "devices")};
}

BareKioskRecord::BareKioskRecord(const BenchKiosk& kiosk, std::string_view root_account_id)
    : device_filter_(DeviceFilter(kiosk, root_account_id)) {
  const std::string licence_id = NewLicenceId();
  for (const KioskSetting& setting : kiosk.settings) settings_.push_back(Setting(kiosk, setting));
  device_ = Device(kiosk, root_account_id, licence_id);
  licence_ = Licence(kiosk, root_account_id, licence_id);
  platform_device_ = PlatformDevice(kiosk, root_account_id, licence_id);
}

Status BareKioskRecord::Send(const BareKioskCollections& collections) const {
  static const bson_t* const kFirstOnly = BCON_NEW("limit", BCON_INT64(1), "singleBatch", BCON_BOOL(true));
  mongodb::CursorHandle cursor(
      mongoc_collection_find_with_opts(collections.devices.get(), device_filter_.get(), kFirstOnly, nullptr));
  const bson_t* found = nullptr;
  if (mongoc_cursor_next(cursor.get(), &found)) return Fail("find: the device is already stored");
  bson_error_t error;
  if (mongoc_cursor_error(cursor.get(), &error)) return Fail(mongodb::ToError(error));

  static const bson_t* const kOrdered = BCON_NEW("ordered", BCON_BOOL(true), "validate", BCON_BOOL(false));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
  std::vector<const bson_t*> settings;
#pragma GCC diagnostic pop
  for (const document::Bson& setting : settings_) settings.push_back(setting.get());
  if (!mongoc_collection_insert_many(collections.settings.get(), settings.data(), settings.size(), kOrdered, nullptr,
                                     &error)) {
    return Fail(mongodb::ToError(error));
  }
  if (Status s = InsertOne(collections.devices.get(), device_); !s) return s;
  if (Status s = InsertOne(collections.licences.get(), licence_); !s) return s;
  return InsertOne(collections.platform.get(), platform_device_);
}

}  // namespace bench
