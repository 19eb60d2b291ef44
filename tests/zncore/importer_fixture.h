#pragma once

// A scanning-service importer against a fresh MongoDB stand-in and object
// store, each import keeping what it logged in log_:
//
//   class CoreImporterTest : public scanningtest::ImporterFixture {
//    protected:
//     CoreImporterTest() : ImporterFixture([](const auto& mongo, const auto& s3) {
//       return zncore::NewCoreImport("root-account", mongo, s3); }) {}
//   };

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "inventory_record.h"
#include "log_lines.h"
#include "scanning_store.h"
#include "vx8importer/product/scanning/importer.h"

namespace scanningtest {

class ImporterFixture : public ::testing::Test {
 protected:
  using MakeImporter = std::function<std::unique_ptr<scanning::ServiceImporter>(const mongodb::Client& mongo,
                                                                                const awss3::Client& s3)>;

  explicit ImporterFixture(MakeImporter make_importer) : make_importer_(std::move(make_importer)) {}

  void SetUp() override {
    auto store = ScanningStore::Start();
    ASSERT_TRUE(store) << store.error().message();
    store_ = std::move(*store);
    importer_ = make_importer_(store_->mongo(), store_->s3());
  }

  // Imports one inventory line, keeping what was logged meanwhile in log_.
  Result<vx8importer::RecordOutcome> ImportInstance(std::string_view json) {
    Result<vx8importer::RecordOutcome> result;
    log_ = CaptureLog(
        [&] { result = importer_->Import(*importer_->Prepare(vx8importer::RecordKind::kInstance, InventoryRecord(json))); });
    return result;
  }
  Result<vx8importer::RecordOutcome> ImportGroup(std::string_view json) {
    Result<vx8importer::RecordOutcome> result;
    log_ = CaptureLog(
        [&] { result = importer_->Import(*importer_->Prepare(vx8importer::RecordKind::kGroup, InventoryRecord(json))); });
    return result;
  }

  scanning::ServiceImporter& importer() const { return *importer_; }

  std::unique_ptr<ScanningStore> store_;
  std::vector<nlohmann::json> log_;

 private:
  MakeImporter make_importer_;
  std::unique_ptr<scanning::ServiceImporter> importer_;
};

}  // namespace scanningtest
