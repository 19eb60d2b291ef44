#include "settings_store.h"

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "common/document/bson.h"
#include "common/mongodb/handles.h"

namespace settingstest {

Result<std::unique_ptr<SettingsStore>> SettingsStore::Start() {
  auto server = testsupport::MongodServer::Start({.command_log = true});
  if (!server) return Fail(server.error());
  // The importer trusts the installation's CA through this variable.
  ::setenv(mongodb::kTlsCaFileVariable, (*server)->ca_file().c_str(), 1);
  auto client = mongodb::NewClient((*server)->host_port(), (*server)->user(), (*server)->password(), "admin",
                                   "majority");
  if (!client) return FailWrap("connect to the stand-in: " + (*server)->Log(), client.error());
  return std::unique_ptr<SettingsStore>(new SettingsStore(std::move(*server), std::move(*client)));
}

void SettingsStore::Insert(std::string_view collection, std::string_view json) const {
  auto doc = document::FromExtendedJson(json);
  ASSERT_TRUE(doc.has_value()) << doc.error().message() << " in " << json;
  mongodb::CollectionHandle coll = client_.Collection("qel", std::string(collection));
  bson_error_t error;
  ASSERT_TRUE(mongoc_collection_insert_one(coll.get(), doc->get(), nullptr, nullptr, &error)) << error.message;
}

void SettingsStore::Drop(std::string_view collection) const {
  mongodb::CollectionHandle coll = client_.Collection("qel", std::string(collection));
  bson_error_t error;
  // Dropping a collection that does not exist is no failure.
  if (!mongoc_collection_drop(coll.get(), &error) && error.code != 26) ADD_FAILURE() << error.message;
}

std::vector<std::string> SettingsStore::All(std::string_view collection) const {
  mongodb::CollectionHandle coll = client_.Collection("qel", std::string(collection));
  bson_t filter = BSON_INITIALIZER;
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(coll.get(), &filter, nullptr, nullptr));
  std::vector<std::string> found;
  const bson_t* doc = nullptr;
  while (mongoc_cursor_next(cursor.get(), &doc)) found.push_back(document::ToCanonicalJson(*doc));
  bson_error_t error;
  EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;
  bson_destroy(&filter);
  return found;
}

std::vector<std::string> SettingsStore::Operations(std::string_view collection) const {
  std::vector<std::string> operations;
  for (const std::string& line : server_->CommandLog()) {
    const nlohmann::json entry = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!entry.is_object() || entry.value("database", "") != "qel" || entry.value("collection", "") != collection) {
      continue;
    }
    operations.push_back(entry.value("operation", ""));
  }
  return operations;
}

std::string Canonical(std::string_view json) {
  auto doc = document::FromExtendedJson(json);
  EXPECT_TRUE(doc.has_value()) << doc.error().message() << " in " << json;
  return doc ? document::ToCanonicalJson(**doc) : std::string();
}

}  // namespace settingstest
