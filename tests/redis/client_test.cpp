/*
 * Runs the Redis client against a server started for each fixture test and checks what its flush
 * and ping do there. Beside the client, the fixture holds a raw connection that seeds keys,
 * changes the server's settings and reads back keys and command counts, so the client's own report
 * is not the only evidence. The raw connection keeps its selected database between commands, so a
 * test that switches it must switch back before relying on database 0. The last test needs no
 * server and dials a free port.
 */
#include "common/redis/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "raw_connection.h"
#include "redis_server.h"

namespace {

using redistest::RawConnection;
using testsupport::RedisServer;

// Has no colon at the end; the seeded keys add their own. The scan pattern and the expected error
// texts below spell the prefix out again, so change them together.
constexpr const char* kPrefix = "em_reg_code";

// A count of 0 gives an empty list, which the case without matches passes on to SetKeys.
std::vector<std::string> Keys(const std::string& stem, int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back(stem + std::to_string(i));
  return keys;
}

class RedisClientTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so tests may use both pointers
  // unchecked. The server has to be stored first, because the raw connection opens against it.
  void SetUp() override {
    auto server = RedisServer::Start();
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
    auto raw = RawConnection::Open(*server_);
    ASSERT_TRUE(raw) << raw.error().message();
    raw_ = std::make_unique<RawConnection>(std::move(*raw));
  }

  // Overwrites any Address the caller set and keeps the other options, so a test names only what
  // it varies.
  redis::Client NewClient(options::RedisOptions options = {}) {
    options.Address = server_->address();
    return redis::NewClient(options);
  }

  std::unique_ptr<RedisServer> server_;
  // Declared after server_ and therefore destroyed before it: the connection closes while the
  // server object still exists.
  std::unique_ptr<RawConnection> raw_;
};

TEST_F(RedisClientTest, FlushRemovesEveryKeyWithThePrefixAndKeepsTheOthers) {
  // More keys than one page of COUNT 1000 is meant to return, so one SCAN is not enough. The key
  // added next gives its length, 11 + 3 + 11 = 25 bytes, because the literal would otherwise end
  // at the NUL.
  auto doomed = Keys("em_reg_code:", 2500);
  // One argument per key, whatever its bytes: a NUL, a line break, a blank.
  doomed.push_back(std::string("em_reg_code\0\r\nDEL other x", 25));
  // Near misses: one letter short, other case, prefix not at the start, an unrelated name, and
  // hyphens for underscores.
  const std::vector<std::string> kept = {"em_reg_cod", "EM_REG_CODE:1", "xem_reg_code", "other:1", "em-reg-code"};
  auto more_kept = Keys("unrelated:", 1500);
  ASSERT_TRUE(raw_->SetKeys(doomed));
  ASSERT_TRUE(raw_->SetKeys(kept));
  ASSERT_TRUE(raw_->SetKeys(more_kept));

  auto result = NewClient().FlushKeysByPrefix(kPrefix);

  ASSERT_TRUE(result.status) << result.status.error().message();
  EXPECT_EQ(result.removed, static_cast<std::int64_t>(doomed.size()));
  auto left = raw_->AllKeys();
  ASSERT_TRUE(left);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert(more_kept.begin(), more_kept.end());
  // Compared as sets because Redis lists keys in no set order.
  EXPECT_EQ(std::set<std::string>(left->begin(), left->end()), expected);
}

// Many unrelated keys and COUNT 1000 make the walk run over pages that hold
// no match but do not end it. The test walks the same key space first to
// know which pages those are, then checks that the flush scanned every page
// and sent one DEL for each page with keys, none for an empty one.
TEST_F(RedisClientTest, FlushSendsNoDelForAnEmptyPageAndWalksToTheEnd) {
  struct Case {
    const char* name;
    int matching;
  };
  for (const Case& c : {Case{"a few matches", 3}, Case{"no match at all", 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(raw_->Command({"flushall"}));
    ASSERT_TRUE(raw_->SetKeys(Keys("unrelated:", 6000)));
    ASSERT_TRUE(raw_->SetKeys(Keys("em_reg_code:", c.matching)));

    std::int64_t pages = 0, pages_with_keys = 0, empty_pages_mid_walk = 0;
    std::string cursor = "0";
    // Cursor "0" both starts a walk and marks its end, so the test comes after the first SCAN.
    do {
      // Pattern and count must equal those the flush sends, and no key may change between the two
      // walks, or the page counts would not be comparable.
      auto page = raw_->Command({"scan", cursor, "match", "em_reg_code*", "count", "1000"});
      ASSERT_TRUE(page);
      cursor = std::string((*page)->element[0]->str, (*page)->element[0]->len);
      ++pages;
      // The reply is a pair: the next cursor, then the keys. An empty last page is not counted as
      // mid-walk, since stopping there is correct.
      if ((*page)->element[1]->elements > 0) ++pages_with_keys;
      else if (cursor != "0") ++empty_pages_mid_walk;
    } while (cursor != "0");
    ASSERT_GT(empty_pages_mid_walk, 0) << "the key space should produce an empty page before the end";

    // Drops the counts of the walk above, leaving only the flush's own SCAN and DEL calls to be
    // compared.
    ASSERT_TRUE(raw_->Command({"config", "resetstat"}));
    auto result = NewClient().FlushKeysByPrefix(kPrefix);

    ASSERT_TRUE(result.status) << result.status.error().message();
    EXPECT_EQ(result.removed, c.matching);
    EXPECT_EQ(raw_->CommandCalls("scan").value_or(-1), pages);
    // An absent count becomes -1 and fails, even in the case where zero DEL calls are expected.
    EXPECT_EQ(raw_->CommandCalls("del").value_or(-1), pages_with_keys);
    auto dbsize = raw_->Command({"dbsize"});
    ASSERT_TRUE(dbsize);
    EXPECT_EQ((*dbsize)->integer, 6000);
  }
}

// The server drops the client's connection between two flushes. With
// retries the second flush reconnects, selects the configured database
// again and succeeds; with retries switched off it reports the loss.
TEST_F(RedisClientTest, ReconnectsAfterTheServerDropsTheConnection) {
  struct Case {
    const char* name;
    // 0 leaves the client's default in place; -1 switches retries off.
    int max_retries;
    bool succeeds;
  };
  for (const Case& c : {Case{"default retries", 0, true}, Case{"retries off", -1, false}}) {
    SCOPED_TRACE(c.name);
    // Empties every database, including 2 from the previous round. The next key lands in database
    // 0 because each round ends by selecting it again.
    ASSERT_TRUE(raw_->Command({"flushall"}));
    // A key with the prefix in database 0 shows a reconnect that forgot SELECT.
    ASSERT_TRUE(raw_->SetKeys({"em_reg_code:db0"}));
    ASSERT_TRUE(raw_->Command({"select", "2"}));
    ASSERT_TRUE(raw_->SetKeys(Keys("em_reg_code:first:", 10)));

    auto client = NewClient({.DB = 2, .MaxRetries = c.max_retries});
    auto first = client.FlushKeysByPrefix(kPrefix);
    ASSERT_TRUE(first.status) << first.status.error().message();
    ASSERT_EQ(first.removed, 10);

    // skipme spares the raw connection that sends the command, so it can go on seeding and
    // checking.
    auto killed = raw_->Command({"client", "kill", "type", "normal", "skipme", "yes"});
    ASSERT_TRUE(killed);
    // The reply is the number of connections closed. With 0 the second flush would prove nothing
    // about reconnecting.
    ASSERT_GE((*killed)->integer, 1) << "the client's connection should have been open";
    ASSERT_TRUE(raw_->SetKeys(Keys("em_reg_code:second:", 7)));

    auto second = client.FlushKeysByPrefix(kPrefix);

    if (c.succeeds) {
      ASSERT_TRUE(second.status) << second.status.error().message();
      EXPECT_EQ(second.removed, 7);
    } else {
      ASSERT_FALSE(second.status);
      EXPECT_EQ(second.removed, 0);
      // rfind with position 0 matches only at the start, so the system's own words after "redis: "
      // may vary.
      EXPECT_EQ(second.status.error().message().rfind("failed to scan keys with prefix em_reg_code: redis: ", 0), 0u)
          << second.status.error().message();
    }
    auto left_in_db2 = raw_->AllKeys();
    ASSERT_TRUE(left_in_db2);
    EXPECT_EQ(left_in_db2->size(), c.succeeds ? 0u : 7u);
    ASSERT_TRUE(raw_->Command({"select", "0"}));
    auto left_in_db0 = raw_->AllKeys();
    ASSERT_TRUE(left_in_db0);
    // A reconnect that stayed in database 0 would have removed this key and left the seven in
    // database 2.
    EXPECT_EQ(*left_in_db0, std::vector<std::string>{"em_reg_code:db0"});
  }
}

TEST_F(RedisClientTest, AuthenticatesWithThePasswordAndNeverShowsIt) {
  const std::string password = "s3cret-Pa55 word";
  // Seeded before the password is set, so the raw connection needs no authentication for it.
  ASSERT_TRUE(raw_->SetKeys({"em_reg_code:1", "em_reg_code:2"}));
  ASSERT_TRUE(raw_->Command({"config", "set", "requirepass", password}));

  const std::string wrong = "not-the-Pa55word";
  auto refused = NewClient({.Password = wrong}).FlushKeysByPrefix(kPrefix);
  ASSERT_FALSE(refused.status);
  const std::string message = refused.status.error().message();
  EXPECT_NE(message.find("WRONGPASS"), std::string::npos) << message;
  EXPECT_EQ(message.find(wrong), std::string::npos) << message;

  auto accepted = NewClient({.Password = password}).FlushKeysByPrefix(kPrefix);
  ASSERT_TRUE(accepted.status) << accepted.status.error().message();
  // Both keys are still there to remove, so the refused flush deleted nothing.
  EXPECT_EQ(accepted.removed, 2);
}

// What a pre-flight asks of the cache: reached, and the password taken.
TEST_F(RedisClientTest, PingAnswersOnlyWhenTheServerTakesTheClient) {
  EXPECT_TRUE(NewClient().Ping());
  ASSERT_TRUE(raw_->Command({"config", "set", "requirepass", "pa55"}));
  const struct {
    const char* password;
    const char* refusal;  // null: answered
  } cases[] = {{"", "NOAUTH"}, {"wrong", "WRONGPASS"}, {"pa55", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    const Status pinged = NewClient({.Password = c.password}).Ping();
    if (c.refusal == nullptr) {
      EXPECT_TRUE(pinged) << pinged.error().message();
    } else {
      ASSERT_FALSE(pinged);
      EXPECT_NE(pinged.error().message().find(c.refusal), std::string::npos) << pinged.error().message();
    }
  }
  const int port = testsupport::FreeTcpPort();
  // Nothing is expected to listen on the free port, and with retries off a single failed dial
  // settles the result.
  EXPECT_FALSE(redis::NewClient({.Address = "127.0.0.1:" + std::to_string(port), .MaxRetries = -1}).Ping());
}

TEST(RedisClientUnreachableTest, FailsWithTheDialErrorOnceRetriesAreSpent) {
  const int port = testsupport::FreeTcpPort();
  auto result = redis::NewClient({.Address = "127.0.0.1:" + std::to_string(port)}).FlushKeysByPrefix(kPrefix);
  ASSERT_FALSE(result.status);
  // Here the default retries apply, yet the message is compared whole: it must hold one dial
  // error, with the address and the system's text, not one per attempt.
  EXPECT_EQ(result.status.error().message(),
            "failed to scan keys with prefix em_reg_code: dial tcp 127.0.0.1:" + std::to_string(port) +
                ": Connection refused");
}

}  // namespace
