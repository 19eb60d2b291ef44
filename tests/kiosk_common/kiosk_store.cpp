/*
 * Runs one MongoDB-backed store for the whole suite and gives each test two emptied databases, an
 * empty call list and an empty log. An import takes a record as JSON, has the importer prepare and
 * then import it, and keeps what was logged in log_ for Lines() to read. Stored documents come
 * back as extended JSON, to be compared with the values the small helpers at the end build. The
 * store is static and shared, so a test depends on SetUp() to be rid of the documents of the one
 * before.
 */
#include "kiosk_store.h"

#include <mongoc/mongoc.h>

#include <regex>
#include <utility>

#include "inventory_record.h"
#include "log_lines.h"

namespace kioskstore {
namespace {

constexpr const char* kKioskDatabase = "pmp_device";
constexpr const char* kPlatformDatabase = "vantor_console";

// `_id` must be the first key and hold 24 lower-case hex digits under `$oid`. It is then erased,
// since its value is new on each run and could not be compared.
std::vector<ordered_json> WithoutStoreIds(std::vector<ordered_json> documents) {
  for (ordered_json& document : documents) {
    EXPECT_TRUE(!document.empty() && document.begin().key() == "_id") << document.dump();
    EXPECT_TRUE(std::regex_match(document["_id"].value("$oid", ""), std::regex("[0-9a-f]{24}"))) << document.dump();
    document.erase("_id");
  }
  return documents;
}

}  // namespace

std::unique_ptr<scanningtest::ScanningStore> KioskImporterTest::store_;

void KioskImporterTest::SetUpTestSuite() {
  auto store = scanningtest::ScanningStore::Start();
  ASSERT_TRUE(store) << store.error().message();
  store_ = std::move(*store);
}

void KioskImporterTest::TearDownTestSuite() { store_.reset(); }

void KioskImporterTest::SetUp() {
  ASSERT_TRUE(store_) << "no MongoDB stand-in";
  for (const char* name : {kKioskDatabase, kPlatformDatabase}) {
    mongoc_database_t* database = mongoc_client_get_database(store_->mongo().get(), name);
    bson_error_t error;
    const bool dropped = mongoc_database_drop(database, &error);
    // The handle is released before the assertion, which returns from SetUp() on failure and would
    // leak it.
    mongoc_database_destroy(database);
    ASSERT_TRUE(dropped) << error.message;
  }
  store_->EndFailures();
  // Comes after the drops, so that they are not counted among the calls of the test.
  store_->ForgetCalls();
  log_.clear();
}

std::vector<ordered_json> KioskImporterTest::Kiosk(const std::string& collection) const {
  return WithoutStoreIds(store_->Documents(kKioskDatabase, collection));
}

std::vector<ordered_json> KioskImporterTest::Platform(const std::string& collection) const {
  return WithoutStoreIds(store_->Documents(kPlatformDatabase, collection));
}

Result<vx8importer::RecordOutcome> KioskImporterTest::ImportInstance(vx8importer::ProductImporter& importer,
                                                                     const json& record) {
  Result<vx8importer::RecordOutcome> result;
  log_ = scanningtest::CaptureLog([&] {
    // Prepare() runs inside the capture too, so its log lines are kept with those of Import().
    // Each import replaces log_.
    result = importer.Import(*importer.Prepare(vx8importer::RecordKind::kInstance,
                                               scanningtest::InventoryRecord(record.dump())));
  });
  return result;
}

Result<vx8importer::RecordOutcome> KioskImporterTest::ImportGroup(vx8importer::ProductImporter& importer,
                                                                  const json& record) {
  Result<vx8importer::RecordOutcome> result;
  log_ = scanningtest::CaptureLog([&] {
    result = importer.Import(
        *importer.Prepare(vx8importer::RecordKind::kGroup, scanningtest::InventoryRecord(record.dump())));
  });
  return result;
}

std::vector<std::string> KioskImporterTest::Lines(const std::string& level,
                                                  const std::vector<std::string>& fields) const {
  return scanningtest::LinesAt(log_, level, fields);
}

ordered_json Int32(std::int32_t value) { return {{"$numberInt", std::to_string(value)}}; }
ordered_json Int64(std::int64_t value) { return {{"$numberLong", std::to_string(value)}}; }
ordered_json Date(std::int64_t ms_time) { return {{"$date", {{"$numberLong", std::to_string(ms_time)}}}}; }
// 719162 days of 86400000 ms before 1970-01-01.
ordered_json ZeroDate() { return Date(-62135596800000); }

std::int64_t MsTimeOf(const ordered_json& value) {
  // {"$date": {"$numberLong": "7"}} gives 7; a null, a plain number or an object without `$date`
  // gives -1.
  if (!value.is_object() || !value.contains("$date")) return -1;
  return std::stoll(value["$date"].value("$numberLong", "-1"));
}

std::vector<std::string> Chain(const errors::Error& error) {
  std::vector<std::string> messages;
  for (const errors::Error* link = &error; link != nullptr; link = link->cause()) messages.push_back(link->message());
  return messages;
}

}  // namespace kioskstore
