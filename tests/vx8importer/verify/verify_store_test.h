#pragma once

// A test suite's MongoDB stand-in, started once for the suite (TLS, a
// random password), and a client of it; `Base` is ::testing::Test or a
// ::testing::TestWithParam.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "mongod_server.h"

namespace vx8importer {

inline document::Bson Bson(const std::string& json) {
  auto doc = document::FromExtendedJson(json);
  EXPECT_TRUE(doc) << doc.error().message();
  return doc ? std::move(*doc) : document::NewBson();
}

template <typename Base>
class VerifyStoreTest : public Base {
 protected:
  static void SetUpTestSuite() {
    auto server = testsupport::MongodServer::Start();
    ASSERT_TRUE(server) << server.error().message();
    server_ = server->release();
    setenv(mongodb::kTlsCaFileVariable, server_->ca_file().c_str(), 1);
    auto client = mongodb::NewClient(server_->host_port(), server_->user(), server_->password(), "admin", "majority");
    ASSERT_TRUE(client) << client.error().message();
    client_ = new mongodb::Client(std::move(*client));
  }
  static void TearDownTestSuite() {
    delete client_;
    client_ = nullptr;
    delete server_;
    server_ = nullptr;
    unsetenv(mongodb::kTlsCaFileVariable);
  }

  static inline testsupport::MongodServer* server_ = nullptr;
  static inline mongodb::Client* client_ = nullptr;
};

}  // namespace vx8importer
