/*
 * Reads and changes MongoDB documents through libmongoc and lists the keys of a local Redis. Calls
 * that take a JSON filter turn it into BSON with ToBson, run one operation on a collection handle
 * and free their handles before they report; documents come back through ToJson. They share the
 * one client that Connect makes and the destructor frees, and such a client may be used by one
 * thread at a time. RedisKeys stands apart and opens a connection of its own per call.
 */
#include "target_store.h"

#include <fmt/format.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace e2e {
namespace {

constexpr const char* kMongoHost = "127.0.0.1:30001";
constexpr int kRedisPort = 30000;

// Owns a document made by bson_new_from_json.
class OwnedBson {
 public:
  explicit OwnedBson(bson_t* document) : document_(document) {}
  // Leaves the source empty, so that the document is destroyed once when ToBson's result is moved
  // along.
  OwnedBson(OwnedBson&& other) noexcept : document_(std::exchange(other.document_, nullptr)) {}
  OwnedBson& operator=(OwnedBson&&) = delete;
  ~OwnedBson() {
    if (document_ != nullptr) bson_destroy(document_);
  }
  const bson_t* get() const { return document_; }

 private:
  bson_t* document_;
};

// The text is parsed as Extended JSON, so {"$numberInt": "5"} becomes a 32-bit integer and not a
// nested document. Text that can't be turned into BSON fails here, before the server is asked.
Result<OwnedBson> ToBson(const nlohmann::json& json) {
  bson_error_t error;
  const std::string text = json.dump();
  bson_t* document =
      bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()), static_cast<ssize_t>(text.size()), &error);
  if (document == nullptr) return Fail(fmt::format("filter {}: {}", text, error.message));
  return OwnedBson(document);
}

// The canonical form spells out number types: a 32-bit 5 comes back as {"$numberInt": "5"}, a
// 64-bit one as {"$numberLong": "5"}. Expected values must be written the same way, which Int32
// and Int64 do.
nlohmann::json ToJson(const bson_t* document) {
  char* text = bson_as_canonical_extended_json(document, nullptr);
  nlohmann::json json = nlohmann::json::parse(text);
  bson_free(text);
  return json;
}

}  // namespace

// libmongoc connects lazily, so success here doesn't show that the server is up or the password
// right; that comes out in the first operation, which gives up looking for a server after 10000
// ms.
Result<std::unique_ptr<TargetStore>> TargetStore::Connect(const std::string& password, const std::string& ca_file) {
  static std::once_flag initialised;
  // mongoc_init has to run before other libmongoc calls; the flag makes repeated or concurrent
  // Connect calls run it once.
  std::call_once(initialised, [] { mongoc_init(); });
  bson_error_t error;
  mongoc_uri_t* uri = mongoc_uri_new_with_error(
      fmt::format("mongodb://{}/?authSource=admin&tls=true&serverSelectionTimeoutMS=10000", kMongoHost).c_str(),
      &error);
  if (uri == nullptr) return Fail(std::string("mongodb uri: ") + error.message);
  // Credentials and the CA go in through the API, never through a URI text
  // that an error message might quote.
  mongoc_uri_set_username(uri, "admin");
  mongoc_uri_set_password(uri, password.c_str());
  mongoc_uri_set_option_as_utf8(uri, MONGOC_URI_TLSCAFILE, ca_file.c_str());
  mongoc_client_t* client = mongoc_client_new_from_uri_with_error(uri, &error);
  mongoc_uri_destroy(uri);
  if (client == nullptr) return Fail(std::string("mongodb client: ") + error.message);
  mongoc_client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);
  return std::unique_ptr<TargetStore>(new TargetStore(client));
}

TargetStore::~TargetStore() { mongoc_client_destroy(client_); }

// No match is a success with an empty optional; a bad filter or a failed query is an error.
Result<std::optional<nlohmann::json>> TargetStore::FindOne(const std::string& database, const std::string& collection,
                                                           const nlohmann::json& filter) {
  auto query = ToBson(filter);
  if (!query) return Fail(query.error());
  mongoc_collection_t* coll = mongoc_client_get_collection(client_, database.c_str(), collection.c_str());
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, query->get(), nullptr, nullptr);
  const bson_t* document = nullptr;
  std::optional<nlohmann::json> found;
  // The document belongs to the cursor and is gone with it, so it is copied into JSON at once. A
  // false return means no match or an error alike, which is why mongoc_cursor_error is asked
  // afterwards.
  if (mongoc_cursor_next(cursor, &document)) found = ToJson(document);
  bson_error_t error;
  const bool failed = mongoc_cursor_error(cursor, &error);
  mongoc_cursor_destroy(cursor);
  mongoc_collection_destroy(coll);
  if (failed) return Fail(fmt::format("find in {}.{}: {}", database, collection, error.message));
  return found;
}

Result<std::map<std::string, std::vector<nlohmann::json>>> TargetStore::Database(const std::string& database) {
  mongoc_database_t* db = mongoc_client_get_database(client_, database.c_str());
  bson_error_t error;
  char** names = mongoc_database_get_collection_names_with_opts(db, nullptr, &error);
  mongoc_database_destroy(db);
  if (names == nullptr) return Fail(fmt::format("list collections of {}: {}", database, error.message));
  std::vector<std::string> collections;
  for (char** name = names; *name != nullptr; ++name) collections.emplace_back(*name);
  bson_strfreev(names);

  std::map<std::string, std::vector<nlohmann::json>> documents;
  for (const std::string& collection : collections) {
    mongoc_collection_t* coll = mongoc_client_get_collection(client_, database.c_str(), collection.c_str());
    bson_t everything = BSON_INITIALIZER;
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, &everything, nullptr, nullptr);
    // operator[] makes the entry before reading, so an empty collection still appears, with no
    // documents.
    std::vector<nlohmann::json>& found = documents[collection];
    for (const bson_t* document = nullptr; mongoc_cursor_next(cursor, &document);) found.push_back(ToJson(document));
    const bool failed = mongoc_cursor_error(cursor, &error);
    mongoc_cursor_destroy(cursor);
    bson_destroy(&everything);
    mongoc_collection_destroy(coll);
    if (failed) return Fail(fmt::format("find in {}.{}: {}", database, collection, error.message));
  }
  return documents;
}

Result<std::int64_t> TargetStore::Count(const std::string& database, const std::string& collection,
                                        const nlohmann::json& filter) {
  auto query = ToBson(filter);
  if (!query) return Fail(query.error());
  mongoc_collection_t* coll = mongoc_client_get_collection(client_, database.c_str(), collection.c_str());
  bson_error_t error;
  const std::int64_t count = mongoc_collection_count_documents(coll, query->get(), nullptr, nullptr, nullptr, &error);
  mongoc_collection_destroy(coll);
  // The driver returns -1 on failure, while 0 is a valid count.
  if (count < 0) return Fail(fmt::format("count in {}.{}: {}", database, collection, error.message));
  return count;
}

Status TargetStore::UpdateOne(const std::string& database, const std::string& collection,
                              const nlohmann::json& filter, const nlohmann::json& update) {
  auto query = ToBson(filter);
  if (!query) return Fail(query.error());
  auto change = ToBson(update);
  if (!change) return Fail(change.error());
  mongoc_collection_t* coll = mongoc_client_get_collection(client_, database.c_str(), collection.c_str());
  bson_t reply;
  bson_error_t error;
  // The driver initialises reply on success and failure alike, so it is destroyed on both paths.
  const bool done = mongoc_collection_update_one(coll, query->get(), change->get(), nullptr, &reply, &error);
  bson_iter_t matched;
  // matchedCount, not modifiedCount: setting a field to the value it already has still counts as
  // found. The iterator points into reply, so the answer is taken before reply is destroyed.
  const bool found = done && bson_iter_init_find(&matched, &reply, "matchedCount") && bson_iter_as_int64(&matched) > 0;
  bson_destroy(&reply);
  mongoc_collection_destroy(coll);
  if (!done) return Fail(fmt::format("update in {}.{}: {}", database, collection, error.message));
  if (!found) return Fail(fmt::format("update in {}.{}: nothing matches {}", database, collection, filter.dump()));
  return {};
}

Status TargetStore::DeleteOne(const std::string& database, const std::string& collection,
                              const nlohmann::json& filter) {
  auto query = ToBson(filter);
  if (!query) return Fail(query.error());
  mongoc_collection_t* coll = mongoc_client_get_collection(client_, database.c_str(), collection.c_str());
  bson_t reply;
  bson_error_t error;
  const bool done = mongoc_collection_delete_one(coll, query->get(), nullptr, &reply, &error);
  bson_iter_t deleted;
  // Nothing deleted is an error, so a filter that misses is noticed. If several documents match,
  // one goes and the count is 1.
  const bool found = done && bson_iter_init_find(&deleted, &reply, "deletedCount") && bson_iter_as_int64(&deleted) > 0;
  bson_destroy(&reply);
  mongoc_collection_destroy(coll);
  if (!done) return Fail(fmt::format("delete in {}.{}: {}", database, collection, error.message));
  if (!found) return Fail(fmt::format("delete in {}.{}: nothing matches {}", database, collection, filter.dump()));
  return {};
}

Result<std::vector<std::string>> RedisKeys() {
  std::unique_ptr<redisContext, decltype(&redisFree)> redis(redisConnect("127.0.0.1", kRedisPort), redisFree);
  // redisConnect returns null when it can't allocate a context, and otherwise a context whose err
  // tells of a failed connection.
  if (!redis || redis->err != 0) return Fail("redis: " + std::string(redis ? redis->errstr : "no context"));
  std::unique_ptr<redisReply, decltype(&freeReplyObject)> reply(
      static_cast<redisReply*>(redisCommand(redis.get(), "KEYS *")), freeReplyObject);
  if (!reply || reply->type != REDIS_REPLY_ARRAY) return Fail("redis: KEYS * failed");
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < reply->elements; ++i) keys.emplace_back(reply->element[i]->str, reply->element[i]->len);
  // KEYS promises no order; sorting lets two lists be compared directly.
  std::sort(keys.begin(), keys.end());
  return keys;
}

nlohmann::json Int32(std::int32_t value) { return {{"$numberInt", std::to_string(value)}}; }
// A plain 5 in a filter or update would be parsed as a 32-bit integer; Int64(5) keeps it 64-bit as
// {"$numberLong": "5"}.
nlohmann::json Int64(std::int64_t value) { return {{"$numberLong", std::to_string(value)}}; }

}  // namespace e2e
