#pragma once

// What the importer tests share: the document store and the backup's data
// folder of one test, and a check that shows a failed step's message.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "errors/error.h"
#include "settings_store.h"
#include "settings_test_folder.h"

namespace settingstest {

inline ::testing::AssertionResult Succeeded(const Status& status) {
  if (status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.error().message();
}

// The root account: its `_id` equals its own `account_default`.
inline const std::string kRootAccount = R"({"_id": "root", "account_default": "root"})";

class SettingsImportersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = SettingsStore::Start();
    ASSERT_TRUE(store.has_value()) << store.error().message();
    store_ = std::move(*store);
  }

  std::string SettingsPath() const { return data_.path() + "/settings.json"; }

  std::unique_ptr<SettingsStore> store_;
  TestFolder data_;  // the backup's data folder
};

}  // namespace settingstest
