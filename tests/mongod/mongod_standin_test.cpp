// The MongoDB stand-in through libmongoc, configured the way the importer
// configures its client: stable API v1, TLS verified against a CA file,
// SCRAM credentials, read and write concern "majority", no retried writes.

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mongod_server.h"

namespace {

using testsupport::MongodServer;

// One stateless deleter serves all three handle types, as overload resolution picks the matching
// destroy function. unique_ptr does not call it for a null pointer.
struct Deleter {
  void operator()(mongoc_client_t* p) const { mongoc_client_destroy(p); }
  void operator()(mongoc_collection_t* p) const { mongoc_collection_destroy(p); }
  void operator()(mongoc_cursor_t* p) const { mongoc_cursor_destroy(p); }
};
using Client = std::unique_ptr<mongoc_client_t, Deleter>;
using Collection = std::unique_ptr<mongoc_collection_t, Deleter>;
using Cursor = std::unique_ptr<mongoc_cursor_t, Deleter>;

// Owns a heap bson_t (as a template argument bson_t would lose its alignment).
class Bson {
 public:
  // Takes ownership of the document, which must therefore come from a bson_new-style function and
  // must not be destroyed by the caller.
  explicit Bson(bson_t* doc) : doc_(doc) {}
  // Leaves the source null so that its destructor skips it; otherwise both objects would destroy
  // the same document.
  Bson(Bson&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)) {}
  Bson(const Bson&) = delete;
  Bson& operator=(const Bson&) = delete;
  ~Bson() {
    if (doc_ != nullptr) bson_destroy(doc_);
  }
  bson_t* get() const { return doc_; }

 private:
  bson_t* doc_;
};

// A document from canonical or relaxed Extended JSON.
Bson Json(const std::string& json) {
  // Filled in only when parsing fails. That is enough, because GoogleTest evaluates the streamed
  // message only for a failed check.
  bson_error_t error;
  bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()), static_cast<ssize_t>(json.size()),
                                   &error);
  EXPECT_NE(doc, nullptr) << error.message << " in " << json;
  // Bad JSON is recorded as a failure but yields an empty document, so callers can pass get() to
  // the driver without a null check.
  return Bson(doc ? doc : bson_new());
}

// Canonical Extended JSON: shows every type ({"$numberInt": "1"}) and the key order.
std::string Canonical(const bson_t* doc) {
  // The driver allocates this text, so it is copied and then released with bson_free.
  char* text = bson_as_canonical_extended_json(doc, nullptr);
  std::string out = text;
  bson_free(text);
  return out;
}

// Returns -1 when the key is missing or holds another type, a value no document count can have, so
// a comparison with a count then fails.
int32_t Int32Field(const bson_t* doc, const char* key) {
  bson_iter_t it;
  return bson_iter_init_find(&it, doc, key) && BSON_ITER_HOLDS_INT32(&it) ? bson_iter_int32(&it) : -1;
}

class MongodStandinTest : public ::testing::Test {
 protected:
  // libmongoc requires this call before any other of its functions, and once per process is
  // enough.
  static void SetUpTestSuite() { mongoc_init(); }

  // Every test gets a server of its own, so collections start empty and the command log holds only
  // that test's calls. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    auto started = MongodServer::Start({.command_log = true});
    ASSERT_TRUE(started.has_value()) << started.error().message();
    server_ = std::move(*started);
    client_ = Connect(server_->Uri());
    ASSERT_NE(client_, nullptr);
  }

  // A client as the importer builds it.
  static Client Connect(const std::string& uri_text) {
    // Nothing below contacts the server: libmongoc connects on the first command. A wrong password
    // or CA therefore still gives a usable client, and null means that the URI or the client setup
    // was rejected.
    bson_error_t error;
    mongoc_uri_t* uri = mongoc_uri_new_with_error(uri_text.c_str(), &error);
    if (uri == nullptr) {
      ADD_FAILURE() << error.message;
      return nullptr;
    }
    mongoc_uri_set_option_as_bool(uri, MONGOC_URI_RETRYWRITES, false);
    Client client(mongoc_client_new_from_uri_with_error(uri, &error));
    mongoc_uri_destroy(uri);
    if (!client) {
      ADD_FAILURE() << error.message;
      return nullptr;
    }
    // The client copies the API, read concern and write concern it is given, so each is destroyed
    // right after being set. All of this has to happen before the first command.
    mongoc_server_api_t* api = mongoc_server_api_new(MONGOC_SERVER_API_V1);
    EXPECT_TRUE(mongoc_client_set_server_api(client.get(), api, &error)) << error.message;
    mongoc_server_api_destroy(api);
    mongoc_read_concern_t* read_concern = mongoc_read_concern_new();
    mongoc_read_concern_set_level(read_concern, MONGOC_READ_CONCERN_LEVEL_MAJORITY);
    mongoc_client_set_read_concern(client.get(), read_concern);
    mongoc_read_concern_destroy(read_concern);
    mongoc_write_concern_t* write_concern = mongoc_write_concern_new();
    mongoc_write_concern_set_w(write_concern, MONGOC_WRITE_CONCERN_W_MAJORITY);
    mongoc_client_set_write_concern(client.get(), write_concern);
    mongoc_write_concern_destroy(write_concern);
    return client;
  }

  // As the first command on a new client, this sets off the connection, the TLS handshake and the
  // SCRAM exchange, so their errors arrive in `error`.
  static bool Ping(mongoc_client_t* client, bson_error_t* error) {
    Bson ping = Json(R"({"ping": 1})");
    return mongoc_client_command_simple(client, "admin", ping.get(), nullptr, nullptr, error);
  }

  // The handle inherits the client's read and write concerns and must be destroyed before the
  // client. Handles local to a test meet this, since client_ lives as long as the fixture.
  Collection Coll(const char* db, const char* name) {
    return Collection(mongoc_client_get_collection(client_.get(), db, name));
  }

  // The documents matching `filter` in natural order, as canonical Extended JSON.
  std::vector<std::string> Find(const char* db, const char* name, const std::string& filter) {
    Collection coll = Coll(db, name);
    Bson query = Json(filter);
    Cursor cursor(mongoc_collection_find_with_opts(coll.get(), query.get(), nullptr, nullptr));
    std::vector<std::string> found;
    // The cursor owns the document and may reuse it on the next step, hence the copy into a
    // string.
    const bson_t* doc = nullptr;
    while (mongoc_cursor_next(cursor.get(), &doc)) found.push_back(Canonical(doc));
    bson_error_t error;
    // mongoc_cursor_next returns false both at the end and on an error, so without this check a
    // failed query would look like an empty result.
    EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;
    return found;
  }

  // Members are destroyed in reverse order, so the client closes its connections while the server
  // object still exists.
  std::unique_ptr<MongodServer> server_;
  Client client_;
};

TEST_F(MongodStandinTest, PingsOverTlsWithScramAndTheStableApi) {
  bson_error_t error;
  EXPECT_TRUE(Ping(client_.get(), &error)) << error.message << "\n" << server_->Log();
}

TEST_F(MongodStandinTest, RefusesWrongCredentialsAndAnUntrustedCertificate) {
  struct Case {
    const char* name;
    std::string uri;
    uint32_t domain;
    const char* message_part;
  };
  // The two failures surface at different stages. A bad password is refused on an established
  // connection and reported as a client error, while a failed handshake leaves no server to
  // select.
  const Case cases[] = {
      {"wrong password", server_->UriWith("not-the-password", server_->ca_file()), MONGOC_ERROR_CLIENT,
       "Authentication failed"},
      {"CA that did not sign the server certificate",
       server_->UriWith(server_->password(), server_->certificates().other_ca_file), MONGOC_ERROR_SERVER_SELECTION,
       "TLS handshake failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client = Connect(c.uri);
    ASSERT_NE(client, nullptr);
    bson_error_t error;
    ASSERT_FALSE(Ping(client.get(), &error));
    EXPECT_EQ(error.domain, c.domain) << error.message;
    EXPECT_NE(std::string(error.message).find(c.message_part), std::string::npos) << error.message;
    // The real password must not appear in an error, even in the second case, where it is the one
    // in use. The next check does the same for the wrong password in the server's log.
    EXPECT_EQ(std::string(error.message).find(server_->password()), std::string::npos);
    EXPECT_EQ(server_->Log().find("not-the-password"), std::string::npos);
  }
}

TEST_F(MongodStandinTest, UpsertSeedsTheFilterAndSetKeepsTypesAndOrdersNewKeysByName) {
  Collection coll = Coll("vantor_console", "onp_config");
  // No document matches yet, so the upsert copies this equality condition into the new one, which
  // is how account_id gets there without being in $set.
  Bson filter = Json(R"({"account_id": "acc"})");
  // The keys are deliberately out of alphabetical order. New top-level keys and those created by
  // dotted paths come out sorted, so server_url precedes ssl, but email_config is stored as one
  // value and keeps its order of port, enabled, sent.
  Bson set = Json(R"({"$set": {
      "ratio": {"$numberDouble": "1.0"},
      "email_config": {"port": {"$numberInt": "25"}, "enabled": true, "sent": {"$date": {"$numberLong": "1700000000000"}}},
      "device_api.ssl": {"$numberInt": "1"},
      "device_api.server_url": "https://x",
      "count": {"$numberLong": "5"},
      "nothing": null}})");
  Bson upsert = Json(R"({"upsert": true})");
  // The driver initialises the reply on success and on failure alike, so it has to be destroyed
  // after every call before it is used again.
  bson_t reply;
  bson_error_t error;
  ASSERT_TRUE(mongoc_collection_update_one(coll.get(), filter.get(), set.get(), upsert.get(), &reply, &error))
      << error.message;
  EXPECT_EQ(Int32Field(&reply, "upsertedCount"), 1);
  bson_destroy(&reply);

  std::vector<std::string> found = Find("vantor_console", "onp_config", "{}");
  ASSERT_EQ(found.size(), 1u);
  // The _id is generated and cannot be predicted, so the text up to account_id is taken from the
  // result and only the remainder is really compared.
  const std::string id = found[0].substr(0, found[0].find(", \"account_id\""));
  EXPECT_EQ(found[0], id +
                          R"(, "account_id" : "acc", "count" : { "$numberLong" : "5" }, )"
                          R"("device_api" : { "server_url" : "https://x", "ssl" : { "$numberInt" : "1" } }, )"
                          R"("email_config" : { "port" : { "$numberInt" : "25" }, "enabled" : true, )"
                          R"("sent" : { "$date" : { "$numberLong" : "1700000000000" } } }, )"
                          R"("nothing" : null, "ratio" : { "$numberDouble" : "1.0" } })");

  // Existing keys keep their place; new ones go last, by name.
  Bson change = Json(R"({"$set": {"zeta": 1, "device_api.instance_url": "i", "account_id": "acc", "alpha": 2}})");
  // account_id is set to the value it already has, but the other three keys are new, so the
  // document counts as modified.
  ASSERT_TRUE(mongoc_collection_update_one(coll.get(), filter.get(), change.get(), nullptr, &reply, &error))
      << error.message;
  EXPECT_EQ(Int32Field(&reply, "modifiedCount"), 1);
  bson_destroy(&reply);
  found = Find("vantor_console", "onp_config", "{}");
  ASSERT_EQ(found.size(), 1u);
  // instance_url sorts before ssl but still comes after it, because sorting applies only among the
  // keys added by one update.
  EXPECT_NE(found[0].find(R"("ssl" : { "$numberInt" : "1" }, "instance_url" : "i" })"), std::string::npos)
      << found[0];
  EXPECT_NE(found[0].find(R"("ratio" : { "$numberDouble" : "1.0" }, "alpha" : { "$numberInt" : "2" }, )"
                          R"("zeta" : { "$numberInt" : "1" } })"),
            std::string::npos)
      << found[0];

  // The same values again change nothing.
  ASSERT_TRUE(mongoc_collection_update_one(coll.get(), filter.get(), change.get(), nullptr, &reply, &error))
      << error.message;
  EXPECT_EQ(Int32Field(&reply, "matchedCount"), 1);
  EXPECT_EQ(Int32Field(&reply, "modifiedCount"), 0);
  bson_destroy(&reply);
}

TEST_F(MongodStandinTest, RefusedWritesCarryTheServerCodesAndChangeNothing) {
  Collection coll = Coll("qel", "tbl_account");
  // The integer in n gives the second case its conflict: n.x would need n to be a document.
  Bson seed = Json(R"({"_id": "a", "n": 5})");
  bson_error_t error;
  ASSERT_TRUE(mongoc_collection_insert_one(coll.get(), seed.get(), nullptr, nullptr, &error)) << error.message;

  struct Case {
    const char* update;
    uint32_t code;
    const char* message;
  };
  const Case cases[] = {
      {R"({"$set": {"_id": "b"}})", 66, "Performing an update on the path '_id' would modify the immutable field '_id'"},
      {R"({"$set": {"n.x": 1}})", 28, "Cannot create field 'x' in element {n: 5}"},
  };
  Bson filter = Json(R"({"_id": "a"})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    Bson update = Json(c.update);
    EXPECT_FALSE(mongoc_collection_update_one(coll.get(), filter.get(), update.get(), nullptr, nullptr, &error));
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.message, c.message);
  }

  // An ordered insert stops at the duplicate and keeps the documents before it.
  Bson docs[] = {Json(R"({"_id": "b"})"), Json(R"({"_id": "a"})"), Json(R"({"_id": "c"})")};
  // The driver takes an array of pointers and does not own the documents, so docs must stay alive
  // during the call.
  const bson_t* list[] = {docs[0].get(), docs[1].get(), docs[2].get()};
  bson_t reply;
  // Without options an insert is ordered: "b" goes in, "a" collides with the seed and "c" is never
  // tried, which leaves an insertedCount of 1.
  EXPECT_FALSE(mongoc_collection_insert_many(coll.get(), list, 3, nullptr, &reply, &error));
  EXPECT_EQ(error.code, 11000u);
  EXPECT_STREQ(error.message,
               "E11000 duplicate key error collection: qel.tbl_account index: _id_ dup key: { _id: \"a\" }");
  EXPECT_EQ(Int32Field(&reply, "insertedCount"), 1);
  bson_destroy(&reply);

  // The value 5 shows that both refused updates left the document alone. Natural order here is the
  // order of insertion, so the seed comes first.
  EXPECT_EQ(Find("qel", "tbl_account", "{}"),
            (std::vector<std::string>{R"({ "_id" : "a", "n" : { "$numberInt" : "5" } })", R"({ "_id" : "b" })"}));
}

TEST_F(MongodStandinTest, WhereEvaluatesTheExpressionAgainstEachDocument) {
  Collection coll = Coll("qel", "tbl_account");
  // Only the second document has equal fields: "a" differs from "root" and "c" from "c0".
  Bson docs[] = {Json(R"({"_id": "a", "account_default": "root"})"),
                 Json(R"({"_id": "root", "account_default": "root"})"),
                 Json(R"({"_id": "c", "account_default": "c0"})")};
  const bson_t* list[] = {docs[0].get(), docs[1].get(), docs[2].get()};
  bson_error_t error;
  ASSERT_TRUE(mongoc_collection_insert_many(coll.get(), list, 3, nullptr, nullptr, &error)) << error.message;

  EXPECT_EQ(Find("qel", "tbl_account", R"({"$where": "this._id == this.account_default"})"),
            std::vector<std::string>{R"({ "_id" : "root", "account_default" : "root" })"});
}

TEST_F(MongodStandinTest, CommandLogKeepsTheOrderOfTheCalls) {
  bson_error_t error;
  ASSERT_TRUE(Ping(client_.get(), &error)) << error.message;
  Collection coll = Coll("qel", "mobile_regcodes");
  Bson doc = Json(R"({"_id": "r1", "account_id": "root", "mobile_regcode": "old"})");
  ASSERT_TRUE(mongoc_collection_insert_one(coll.get(), doc.get(), nullptr, nullptr, &error)) << error.message;
  // The result is dropped on purpose; the call is made for its entry in the log.
  Find("qel", "mobile_regcodes", R"({"account_id": "root"})");
  Bson filter = Json(R"({"_id": "r1"})");
  Bson update = Json(R"({"$set": {"mobile_regcode": "new"}})");
  ASSERT_TRUE(mongoc_collection_update_one(coll.get(), filter.get(), update.get(), nullptr, nullptr, &error))
      << error.message;
  Bson everything = Json("{}");
  ASSERT_TRUE(mongoc_collection_delete_many(coll.get(), everything.get(), nullptr, nullptr, &error)) << error.message;

  // Comparing the full list also shows that connection set-up and authentication leave no entries.
  // An insert is logged without its document and an update without its new values; upsert is false
  // because no options were passed.
  EXPECT_EQ(server_->CommandLog(),
            (std::vector<std::string>{
                R"({"database":"admin","operation":"ping"})",
                R"({"database":"qel","collection":"mobile_regcodes","operation":"insert"})",
                R"({"database":"qel","collection":"mobile_regcodes","operation":"find","filter":{"account_id":"root"}})",
                R"({"database":"qel","collection":"mobile_regcodes","operation":"update","filter":{"_id":"r1"},"upsert":false})",
                R"({"database":"qel","collection":"mobile_regcodes","operation":"delete","filter":{}})",
            }));
}

}  // namespace
