#include "common/mongodb/client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/mongodb/client_pool.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/unreachable.h"
#include "mongod_server.h"
#include "scoped_env.h"

namespace {

using testsupport::MongodServer;

class MongoClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = MongodServer::Start();
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
  }

  Result<mongodb::Client> Connect(const std::string& password) {
    return mongodb::NewClient(server_->host_port(), server_->user(), password, "admin", "majority");
  }

  std::unique_ptr<MongodServer> server_;
};

TEST_F(MongoClientTest, ConnectsOverVerifiedTlsAndServesRepositories) {
  const testsupport::ScopedEnv ca(mongodb::kTlsCaFileVariable, server_->ca_file());
  auto client = Connect(server_->password());
  ASSERT_TRUE(client) << client.error().message() << "\n" << server_->Log();

  // The settings every repository relies on travel with the client.
  EXPECT_TRUE(mongoc_write_concern_get_wmajority(mongoc_client_get_write_concern(client->get())));
  EXPECT_STREQ(mongoc_read_concern_get_level(mongoc_client_get_read_concern(client->get())), "majority");
  const mongoc_uri_t* uri = mongoc_client_get_uri(client->get());
  EXPECT_FALSE(mongoc_uri_get_option_as_bool(uri, MONGOC_URI_RETRYWRITES, true));
  EXPECT_EQ(mongoc_uri_get_option_as_int32(uri, MONGOC_URI_SOCKETTIMEOUTMS, 0), 60'000);

  // A write and a read back through a collection handle, as a repository does.
  mongodb::CollectionHandle collection = client->Collection("qel", "tbl_account");
  bson_t* document = BCON_NEW("_id", "root", "account_default", "root");
  mongodb::BsonHandle owned(document);
  bson_error_t error;
  ASSERT_TRUE(mongoc_collection_insert_one(collection.get(), document, nullptr, nullptr, &error)) << error.message;
  mongodb::BsonHandle filter(BCON_NEW("_id", "root"));
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(collection.get(), filter.get(), nullptr, nullptr));
  const bson_t* found = nullptr;
  ASSERT_TRUE(mongoc_cursor_next(cursor.get(), &found));
  bson_iter_t iter;
  ASSERT_TRUE(bson_iter_init_find(&iter, found, "account_default"));
  EXPECT_STREQ(bson_iter_utf8(&iter, nullptr), "root");
  EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;
}

// Authentication fails on the first command, so the ping reports it. A
// password full of connection-string syntax must still be sent as it is: it
// can neither break the connection string nor point it somewhere else.
TEST_F(MongoClientTest, ReportsRefusedCredentialsFromThePingWithoutThePassword) {
  const testsupport::ScopedEnv ca(mongodb::kTlsCaFileVariable, server_->ca_file());
  for (const std::string& wrong : {std::string("wrong-password"),
                                   std::string("x@127.0.0.1:1/?authSource=other&tls=false#%41,")}) {
    SCOPED_TRACE(wrong);
    auto client = Connect(wrong);
    ASSERT_FALSE(client);
    const std::string& message = client.error().message();
    EXPECT_TRUE(message.starts_with("ping mongo: ")) << message;
    EXPECT_NE(message.find("Authentication failed"), std::string::npos) << message;
    EXPECT_EQ(message.find(wrong), std::string::npos) << message;
    EXPECT_EQ(message.find(server_->password()), std::string::npos) << message;
  }
}

// The server's certificate is checked against the CA bundle named in the
// environment, or else the system's roots; neither an unrelated CA nor the
// system roots vouch for the test server.
TEST_F(MongoClientTest, RefusesAServerCertificateItsTrustDoesNotCover) {
  struct Case {
    const char* name;
    std::optional<std::string> ca_file;
  };
  for (const Case& c : {Case{"unrelated CA", server_->certificates().other_ca_file}, Case{"system roots", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    const testsupport::ScopedEnv ca(mongodb::kTlsCaFileVariable, c.ca_file);
    auto client = Connect(server_->password());
    ASSERT_FALSE(client);
    const std::string& message = client.error().message();
    EXPECT_TRUE(message.starts_with("ping mongo: ")) << message;
    EXPECT_NE(message.find("TLS handshake failed"), std::string::npos) << message;
    EXPECT_EQ(message.find(server_->password()), std::string::npos) << message;
  }
}

// A refused write is the server answering; a server that has gone away is
// not. Only the second carries ErrUnreachable, from every kind of call and
// from the server check, which asks once and gives up.
TEST_F(MongoClientTest, TellsAServerThatIsGoneFromAServerThatRefuses) {
  const testsupport::ScopedEnv ca(mongodb::kTlsCaFileVariable, server_->ca_file());
  auto client = Connect(server_->password());
  ASSERT_TRUE(client) << client.error().message();
  mongodb::CollectionHandle collection = client->Collection("vantor_zncore", "instance");
  mongodb::BsonHandle document(BCON_NEW("_id", "i1", "name", "first"));
  mongodb::BsonHandle filter(BCON_NEW("_id", "i1"));
  ASSERT_TRUE(mongodb::InsertOne(collection.get(), *document));

  Status duplicate = mongodb::InsertOne(collection.get(), *document);
  ASSERT_FALSE(duplicate);
  EXPECT_FALSE(errors::Is(duplicate.error(), mongodb::ErrUnreachable)) << duplicate.error().message();
  Status answering = mongodb::CheckServer(*client);
  EXPECT_TRUE(answering) << answering.error().message();

  server_->Stop();
  mongodb::BsonHandle rename(BCON_NEW("$set", "{", "name", "second", "}"));
  Status insert = mongodb::InsertOne(collection.get(), *document);
  auto find = mongodb::FindOneDocument(collection.get(), *filter);
  Status update = mongodb::UpdateOne(collection.get(), *filter, *rename, true);
  ASSERT_FALSE(insert);
  ASSERT_FALSE(find);
  ASSERT_FALSE(update);
  for (const errors::Error& gone : {insert.error(), find.error(), update.error()}) {
    EXPECT_TRUE(errors::Is(gone, mongodb::ErrUnreachable)) << gone.message();
    EXPECT_NE(gone.message(), mongodb::ErrUnreachable.message());  // the driver's own words stay
  }
  Status checked = mongodb::CheckServer(*client);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().message().starts_with("ping mongo: ")) << checked.error().message();
  EXPECT_TRUE(errors::Is(checked.error(), mongodb::ErrUnreachable)) << checked.error().message();
  EXPECT_EQ(checked.error().message().find(server_->password()), std::string::npos);
}

TEST(MongoClientSettingsTest, RefusesAHostThatWouldRewriteTheConnectionString) {
  for (const std::string host : {"admin:pw@127.0.0.1:30001", "127.0.0.1:30001/?tls=false", "a:1,b:2", ""}) {
    SCOPED_TRACE(host);
    auto client = mongodb::NewClient(host, "admin", "secret-pw", "admin", "majority");
    ASSERT_FALSE(client);
    EXPECT_TRUE(client.error().message().starts_with("connect mongo: invalid host")) << client.error().message();
  }
}

}  // namespace

// Workers each take a client of their own from the pool and use it at the
// same time; the pool's clients carry the settings of the client it copies.
TEST_F(MongoClientTest, PoolGivesEachThreadAClientLikeTheOriginal) {
  const testsupport::ScopedEnv ca(mongodb::kTlsCaFileVariable, server_->ca_file());
  auto client = Connect(server_->password());
  ASSERT_TRUE(client) << client.error().message();
  auto pool = mongodb::ClientPool::Like(*client, 4);
  ASSERT_TRUE(pool) << pool.error().message();

  constexpr int kThreads = 4;
  constexpr int kInsertsEach = 25;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      mongodb::Client own = pool->Take();
      if (!mongoc_write_concern_get_wmajority(mongoc_client_get_write_concern(own.get()))) {
        failures[t] = "write concern is not majority";
        return;
      }
      mongodb::CollectionHandle collection = own.Collection("pool", "items");
      for (int i = 0; i < kInsertsEach; ++i) {
        mongodb::BsonHandle document(BCON_NEW("_id", BCON_INT32(t * 1000 + i), "thread", BCON_INT32(t)));
        if (Status inserted = mongodb::InsertOne(collection.get(), *document); !inserted) {
          failures[t] = inserted.error().message();
          return;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;

  mongodb::CollectionHandle collection = client->Collection("pool", "items");
  mongodb::BsonHandle everything(bson_new());
  bson_error_t error;
  EXPECT_EQ(mongoc_collection_count_documents(collection.get(), everything.get(), nullptr, nullptr, nullptr, &error),
            kThreads * kInsertsEach)
      << error.message;
}
