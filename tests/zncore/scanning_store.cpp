#include "scanning_store.h"

#include <mongoc/mongoc.h>

#include <cstdlib>
#include <stdexcept>

#include "common/document/bson.h"
#include "common/mongodb/handles.h"

namespace scanningtest {
namespace {

// The ordered JSON type keeps the keys as stored, which comparisons of key order rely on.
nlohmann::ordered_json CanonicalJson(const bson_t& doc) {
  return nlohmann::ordered_json::parse(document::ToCanonicalJson(doc));
}

// Gives JSON null when the iterator is not on an embedded document, because data then stays null.
// The BSON view borrows the iterator's bytes, but the returned JSON owns its content.
nlohmann::ordered_json CanonicalJson(const bson_iter_t& iter) {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  bson_iter_document(&iter, &length, &data);
  bson_t doc;
  if (data == nullptr || !bson_init_static(&doc, data, length)) return nullptr;
  return CanonicalJson(doc);
}

// Records every update statement the client sends.
void OnCommandStarted(const mongoc_apm_command_started_t* event) {
  // Finds, inserts and other commands pass through the same callback and are skipped.
  if (std::string_view(mongoc_apm_command_started_get_command_name(event)) != "update") return;
  auto* sent = static_cast<std::vector<SentUpdate>*>(mongoc_apm_command_started_get_context(event));
  const bson_t* command = mongoc_apm_command_started_get_command(event);
  bson_iter_t iter;
  bson_iter_t statements;
  std::string collection;
  // In an update command, the value of the "update" key is the collection's name.
  if (bson_iter_init_find(&iter, command, "update")) collection = bson_iter_utf8(&iter, nullptr);
  // libmongoc 1.23 sends the statements as an OP_MSG document sequence, which
  // the started event folds back into the command as "updates".
  if (!bson_iter_init_find(&iter, command, "updates") || !bson_iter_recurse(&iter, &statements)) return;
  // One command can carry several statements; each becomes its own entry, in the order sent.
  while (bson_iter_next(&statements)) {
    bson_iter_t field;
    SentUpdate update{.collection = collection};
    if (bson_iter_recurse(&statements, &field)) {
      while (bson_iter_next(&field)) {
        const std::string_view key = bson_iter_key(&field);
        if (key == "q") update.filter = CanonicalJson(field);
        if (key == "u") update.update = CanonicalJson(field);
        if (key == "upsert") update.upsert = bson_iter_as_bool(&field);
      }
    }
    sent->push_back(std::move(update));
  }
}

}  // namespace

Result<std::unique_ptr<ScanningStore>> ScanningStore::Start() {
  // The object must stay at one address, since the driver is given a pointer to its sent_updates_
  // below. Moving the unique_ptr does not move the object.
  std::unique_ptr<ScanningStore> store(new ScanningStore());
  auto server = testsupport::MongodServer::Start({.command_log = true});
  if (!server) return Fail(server.error());
  store->server_ = std::move(*server);

  // Set before the client is created, so that it can verify the server's certificate. The variable
  // is process-wide, and a later Start overwrites it.
  setenv(mongodb::kTlsCaFileVariable, store->server_->ca_file().c_str(), 1);
  auto client = mongodb::NewClient(store->server_->host_port(), store->server_->user(), store->server_->password(),
                                   "admin", "majority");
  if (!client) return Fail(client.error());
  store->mongo_ = std::make_unique<mongodb::Client>(std::move(*client));

  mongoc_apm_callbacks_t* callbacks = mongoc_apm_callbacks_new();
  mongoc_apm_set_command_started_cb(callbacks, &OnCommandStarted);
  mongoc_client_set_apm_callbacks(store->mongo_->get(), callbacks, &store->sent_updates_);
  // The client keeps its own copy of the callbacks, so this set can be released.
  mongoc_apm_callbacks_destroy(callbacks);

  // Nothing in these tests uploads; the address is never contacted.
  auto s3 = awss3::NewAWSS3Client("http://127.0.0.1:9", "scanning-test", "scanning-test-secret", "us-east-1");
  if (!s3) return Fail(s3.error());
  store->s3_ = std::make_unique<awss3::Client>(std::move(*s3));
  // Drops whatever starting up has logged, so a test begins with empty records.
  store->ForgetCalls();
  return store;
}

ScanningStore::~ScanningStore() = default;

std::vector<nlohmann::ordered_json> ScanningStore::Documents(const std::string& database,
                                                             const std::string& collection) const {
  mongodb::CollectionHandle coll = mongo_->Collection(database, collection);
  mongodb::BsonHandle filter(bson_new());
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(coll.get(), filter.get(), nullptr, nullptr));
  std::vector<nlohmann::ordered_json> documents;
  const bson_t* doc = nullptr;
  while (mongoc_cursor_next(cursor.get(), &doc)) documents.push_back(CanonicalJson(*doc));
  bson_error_t error;
  // The loop ends in the same way on an error as after the last document, so without this check a
  // failed read would look like a short collection.
  if (mongoc_cursor_error(cursor.get(), &error)) throw std::runtime_error(error.message);
  return documents;
}

void ScanningStore::Insert(const std::string& database, const std::string& collection,
                           const std::string& extended_json) const {
  Result<document::Bson> doc = document::FromExtendedJson(extended_json);
  if (!doc) throw std::runtime_error(doc.error().message());
  mongodb::CollectionHandle coll = mongo_->Collection(database, collection);
  bson_error_t error;
  if (!mongoc_collection_insert_one(coll.get(), doc->get(), nullptr, nullptr, &error)) {
    throw std::runtime_error(error.message);
  }
}

namespace {

// Sends configureFailPoint for `failCommand` with `mode` and `data` (extended JSON).
void ConfigureFailCommand(const mongodb::Client& mongo, const nlohmann::json& mode, const nlohmann::json& data) {
  nlohmann::json command = {{"configureFailPoint", "failCommand"}, {"mode", mode}};
  if (!data.is_null()) command["data"] = data;
  Result<document::Bson> bson = document::FromExtendedJson(command.dump());
  if (!bson) throw std::runtime_error(bson.error().message());
  bson_error_t error;
  if (!mongoc_client_command_simple(mongo.get(), "admin", bson->get(), nullptr, nullptr, &error)) {
    throw std::runtime_error(error.message);
  }
}

}  // namespace

void ScanningStore::FailCommand(const std::string& command, const std::string& database_collection,
                                int times) const {
  // Code 8 (UnknownError) is none that the driver retries.
  ConfigureFailCommand(*mongo_, {{"times", times}},
                       {{"failCommands", {command}}, {"errorCode", 8}, {"namespace", database_collection}});
}

void ScanningStore::EndFailures() const { ConfigureFailCommand(*mongo_, "off", nullptr); }

std::vector<nlohmann::json> ScanningStore::CallLog() const {
  std::vector<nlohmann::json> calls;
  const std::vector<std::string> lines = server_->CommandLog();
  for (std::size_t i = calls_seen_; i < lines.size(); ++i) calls.push_back(nlohmann::json::parse(lines[i]));
  return calls;
}

std::vector<std::string> ScanningStore::Calls() const {
  std::vector<std::string> calls;
  for (const nlohmann::json& call : CallLog()) {
    calls.push_back(call.value("operation", "") + " " + call.value("database", "") + "." +
                    call.value("collection", ""));
  }
  return calls;
}

void ScanningStore::ForgetCalls() {
  // The server's log is not cut; only the starting position moves to its present end.
  calls_seen_ = server_->CommandLog().size();
  sent_updates_.clear();
}

std::vector<std::string> KeysOf(const nlohmann::ordered_json& document) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) keys.push_back(key);
  return keys;
}

// Works on a copy, so the caller's document keeps its keys. A listed key that is missing is
// ignored.
nlohmann::ordered_json Without(nlohmann::ordered_json document, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) document.erase(key);
  return document;
}

}  // namespace scanningtest
