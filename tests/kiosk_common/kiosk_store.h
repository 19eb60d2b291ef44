#pragma once

// The fixture of the kiosk importer tests of both target generations
// (tests/kiosk_v2, tests/kiosk): one MongoDB stand-in with its command log
// for the whole test binary, `pmp_device` and `vantor_console` emptied before
// each test, and the test's view of the store: documents in canonical
// extended JSON with keys in stored order (every value spells its BSON type),
// the calls sent, and the log lines of each import.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "scanning_store.h"
#include "vx8importer/inventory/products_importer.h"

namespace kioskstore {

using nlohmann::json;
using nlohmann::ordered_json;

class KioskImporterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static const mongodb::Client& mongo() { return store_->mongo(); }
  static const awss3::Client& s3() { return store_->s3(); }

  // The documents of a collection of `pmp_device` (Kiosk) or `vantor_console`
  // (Platform), in stored order, each checked to begin with an `_id` the
  // store made and returned without it.
  std::vector<ordered_json> Kiosk(const std::string& collection) const;
  std::vector<ordered_json> Platform(const std::string& collection) const;

  // The commands sent since the test began or the last ForgetCalls(), as
  // "<operation> <database>.<collection>".
  std::vector<std::string> Calls() const { return store_->Calls(); }
  void ForgetCalls() const { store_->ForgetCalls(); }

  // Makes the next `command` ("find", "insert") on `database_collection`
  // ("pmp_device.qj4_groups") fail with the store's error
  // (scanningtest::kFailedCommandMessage); each test begins without.
  void FailNext(const std::string& command, const std::string& database_collection) const {
    store_->FailCommand(command, database_collection);
  }

  // One inventory record (numbers as doubles, as the products importer hands
  // it over) through `importer`; what it logged is kept in log_.
  Result<vx8importer::RecordOutcome> ImportInstance(vx8importer::ProductImporter& importer, const json& record);
  Result<vx8importer::RecordOutcome> ImportGroup(vx8importer::ProductImporter& importer, const json& record);

  // The lines of log_ at `level`, as "<msg> <field>=<value> ..." for the
  // listed fields.
  std::vector<std::string> Lines(const std::string& level, const std::vector<std::string>& fields = {}) const;

  std::vector<json> log_;

 private:
  static std::unique_ptr<scanningtest::ScanningStore> store_;
};

// Canonical extended JSON of the values a test compares with.
ordered_json Int32(std::int32_t value);
ordered_json Int64(std::int64_t value);
ordered_json Date(std::int64_t ms_time);
// The date-time that a time never set is written as: 0001-01-01T00:00:00Z.
ordered_json ZeroDate();

// The ms time of a stored date-time, or -1 when the value is not one.
std::int64_t MsTimeOf(const ordered_json& value);

// The messages of an error and of every cause it wraps, outermost first.
std::vector<std::string> Chain(const errors::Error& error);

}  // namespace kioskstore
