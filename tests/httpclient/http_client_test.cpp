#include "common/httpclient/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "service_process.h"
#include "test_server.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using httptest::TestServer;

// A listener that accepts connections and closes them without a word: every
// request sent to it fails in transport, and it counts the attempts.
class SilentListener {
 public:
  // The port in addr is left at 0, so the kernel picks a free one at bind; getsockname then writes
  // the real one back into addr, in network byte order.
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int conn = accept(fd_, nullptr, nullptr);
        if (conn < 0) return;
        // Counted before the close, so by the time a client sees its connection drop the attempt
        // already shows in accepted().
        ++accepted_;
        close(conn);
      }
    });
  }
  ~SilentListener() {
    // shutdown makes the blocked accept return with an error, which ends the loop in the thread.
    // close alone need not wake it, and join could then wait forever.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// The URL given here replaces whatever base_url options holds. options comes in by value, so a
// test can build several clients from one set, as the certificate test does.
httpclient::Client ClientFor(std::string base_url, httpclient::ClientOptions options = {}) {
  options.base_url = std::move(base_url);
  return httpclient::Client(std::move(options));
}

TEST(HttpClient, ReturnsStatusContentTypeAndBodyOfEveryAnswer) {
  TestServer server;
  server->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  server->Get("/created", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(R"({"a":1})", "application/json; charset=utf-8");
  });
  server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not found", "text/plain");
  });
  // No set_content here, so the answer has neither a body nor a Content-Type; the test expects
  // both back as empty strings.
  server->Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });

  const struct {
    std::string path;
    long status;
    std::string content_type;
    std::string body;
  } cases[] = {
      {"/ok", 200, "text/plain", "hello"},
      {"/created", 201, "application/json; charset=utf-8", R"({"a":1})"},
      {"/missing", 404, "text/plain", "not found"},
      {"/broken", 503, "", ""},
  };
  const auto client = ClientFor(server.url());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto response = client.Get(c.path);
    // Must hold for 404 and 503 too, because a status that reports failure is still an answer. It
    // stops the test here since the checks below read the value.
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->content_type, c.content_type);
    EXPECT_EQ(response->body, c.body);
  }
}

TEST(HttpClient, SendsBodyContentTypeAndHeadersWithRequestValuesWinning) {
  TestServer server;
  // Reports the request as the server saw it. A header that did not arrive reads as an empty
  // string, so a lost default shows up as a mismatch in the JSON.
  const auto echo = [](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json seen = {{"method", req.method},
                           {"body", req.body},
                           {"content_type", req.get_header_value("Content-Type")},
                           {"x_default", req.get_header_value("X-Default")},
                           {"x_token", req.get_header_value("X-Token")}};
    res.set_content(seen.dump(), "application/json");
  };
  server->Post("/echo", echo);
  server->Get("/echo", echo);

  httpclient::ClientOptions options;
  // Content-Type is an ordinary default header here, so even the GET carries it without having a
  // body. A content type passed to Post outranks it, and an empty one leaves it in place.
  options.default_headers = {{"Content-Type", "application/json"}, {"X-Default", "d"}, {"X-Token", "default"}};
  const auto client = ClientFor(server.url(), options);

  // Each send refers to client and runs in the loop below. The second case spells its header
  // x-token against the default X-Token: names match in any letter case, so "mine" replaces
  // "default".
  const struct {
    std::string name;
    std::function<Result<httpclient::Response>()> send;
    nlohmann::json expected;
  } cases[] = {
      {"get carries the default headers",
       [&] { return client.Get("/echo"); },
       {{"method", "GET"}, {"body", ""}, {"content_type", "application/json"}, {"x_default", "d"}, {"x_token", "default"}}},
      {"post content type beats the default one, request header beats the default",
       [&] { return client.Post("/echo", "a=1&b=2", "text/plain", {{"x-token", "mine"}}); },
       {{"method", "POST"}, {"body", "a=1&b=2"}, {"content_type", "text/plain"}, {"x_default", "d"}, {"x_token", "mine"}}},
      {"post without a content type falls back to the default one",
       [&] { return client.Post("/echo", R"({"crt":"x"})", ""); },
       {{"method", "POST"}, {"body", R"({"crt":"x"})"}, {"content_type", "application/json"}, {"x_default", "d"}, {"x_token", "default"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response = c.send();
    ASSERT_TRUE(response.has_value()) << response.error().message();
    // Parsed before comparing, so the order of the keys in the text does not matter.
    EXPECT_EQ(nlohmann::json::parse(response->body), c.expected);
  }
}

TEST(HttpClient, PostWithoutAnyContentTypeSendsNone) {
  TestServer server;
  server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    // get_header_value gives an empty string for an absent header as well as for an empty one, so
    // has_header is asked first to tell them apart.
    res.set_content(req.has_header("Content-Type") ? req.get_header_value("Content-Type") : "<none>",
                    "text/plain");
  });
  const auto response = ClientFor(server.url()).Post("/echo", "x", "");
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->body, "<none>");
}

TEST(HttpClient, JoinsBaseUrlAndPathWithExactlyOneSlash) {
  TestServer server;
  // The pattern matches any path, so a wrongly joined URL comes back as a readable mismatch
  // instead of a 404.
  server->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.path, "text/plain");
  });
  // In the last case the base "/console//" loses both trailing slashes and a single one ends up
  // before "op/init/status", which gives "/console/op/init/status".
  const struct {
    std::string base_suffix;
    std::string path;
    std::string expected_path;
  } cases[] = {
      {"", "/console/x", "/console/x"},
      {"/", "/console/x", "/console/x"},
      {"//", "/console/x", "/console/x"},
      {"/console//", "op/init/status", "/console/op/init/status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_suffix + " + " + c.path);
    const auto client = ClientFor(server.url() + c.base_suffix);
    EXPECT_FALSE(client.base_url().ends_with('/'));
    const auto response = client.Get(c.path);
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->body, c.expected_path);
  }
}

TEST(HttpClient, RepeatsARequestThatGotNoAnswerThenReportsEveryAttempt) {
  SilentListener listener;
  httpclient::ClientOptions options;
  // Retries come on top of the first try: 1 + 2 = 3 connections, with two pauses of 100 ms between
  // them, hence the lower bound of 200 ms below.
  options.max_retries = 2;
  options.retry_delay = 100ms;
  const auto client = ClientFor("http://127.0.0.1:" + std::to_string(listener.port()), options);

  const auto started = std::chrono::steady_clock::now();
  const auto response = client.Get("/x");
  const auto elapsed = std::chrono::steady_clock::now() - started;

  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(listener.accepted(), 3);
  EXPECT_GE(elapsed, 200ms) << "the delay between attempts was not kept";
  EXPECT_THAT(response.error().message(),
              StartsWith("GET \"http://127.0.0.1:" + std::to_string(listener.port()) + "/x\": "));
  EXPECT_THAT(response.error().message(), HasSubstr("(after 3 attempts)"));
}

TEST(HttpClient, NeverRepeatsARequestThatGotAnAnswer) {
  TestServer server;
  std::atomic<int> hits{0};
  server->Post("/fail", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.status = 500;
  });
  httpclient::ClientOptions options;
  // Three retries would allow four hits, so a client that repeats after a 500 is caught by the
  // count. Repeating an answered POST could carry out its effect twice.
  options.max_retries = 3;
  const auto response = ClientFor(server.url(), options).Post("/fail", "{}", "application/json");
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(hits, 1);
}

TEST(HttpClient, RetriesUntilAServerStartsListening) {
  const int port = testsupport::FreeTcpPort();
  ASSERT_NE(port, 0);
  httpclient::ClientOptions options;
  // Twenty pauses of 100 ms give the client about 2 s of refused connections to live through, well
  // beyond the 300 ms before the server starts.
  options.max_retries = 20;
  options.retry_delay = 100ms;
  const auto client = ClientFor("http://127.0.0.1:" + std::to_string(port), options);

  std::atomic<int> hits{0};
  std::unique_ptr<TestServer> server;
  std::thread starter([&] {
    std::this_thread::sleep_for(300ms);
    auto s = std::make_unique<httplib::Server>();
    // The route goes in before TestServer takes over, because its constructor starts serving at
    // once. An early request would otherwise get a 404, which counts as an answer and ends the
    // retries.
    s->Get("/up", [&](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("up", "text/plain");
    });
    server = std::make_unique<TestServer>(std::move(s), port);
  });
  const auto response = client.Get("/up");
  // Joined before any assertion: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  starter.join();

  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->body, "up");
  EXPECT_EQ(hits, 1);
}

TEST(HttpClient, GivesUpWhenTheWholeRequestTakesTooLong) {
  // These three are declared before the server so that they outlive it: the handler uses them
  // until the server's destructor has joined the serving thread.
  std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
  TestServer server;
  server->Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    // The 10 s limit keeps a client that ignores its timeout from hanging the test: it would
    // receive "late" and fail the check for an error.
    released_cv.wait_for(lock, 10s, [&] { return released; });
    res.set_content("late", "text/plain");
  });
  httpclient::ClientOptions options;
  options.timeout = 300ms;
  const auto response = ClientFor(server.url(), options).Get("/slow");
  {
    // Lets the handler finish once the client has given up; otherwise the server's destructor
    // would wait out the rest of the 10 s.
    std::lock_guard lock(mutex);
    released = true;
  }
  released_cv.notify_all();

  ASSERT_FALSE(response.has_value());
  EXPECT_TRUE(errors::Is(response.error(), httpclient::ErrTimeout)) << response.error().message();
  EXPECT_THAT(response.error().message(), StartsWith("GET \"" + server.url() + "/slow\": "));
}

// Gives each test a fresh self-signed certificate and key in a temporary directory. A failed
// ASSERT in SetUp skips the test body, while TearDown still runs and removes the directory.
class HttpsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "httpclient-tls-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and
    // pattern holds the real name only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Needs the openssl program on the path. -nodes leaves the key without a passphrase, so the
    // server can load it unattended, and subjectAltName lists the IP address that clients compare
    // with the host in the URL.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " + key() + " -out " + cert() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string cert() const { return (dir_ / "cert.pem").string(); }
  std::string key() const { return (dir_ / "key.pem").string(); }

  std::filesystem::path dir_;
};

TEST_F(HttpsServer, VerifiesTheServerCertificateAgainstTheTrustedRoots) {
  auto ssl = std::make_unique<httplib::SSLServer>(cert().c_str(), key().c_str());
  ASSERT_TRUE(ssl->is_valid());
  ssl->Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  TestServer server(std::move(ssl));

  // With default options nothing vouches for the self-signed certificate, so the handshake has to
  // fail.
  const auto untrusted = ClientFor(server.url("https")).Get("/x");
  ASSERT_FALSE(untrusted.has_value()) << "a self-signed certificate was accepted";
  EXPECT_THAT(untrusted.error().message(), StartsWith("GET \"" + server.url("https") + "/x\": "));

  httpclient::ClientOptions options;
  // The certificate signed itself, so naming it as the CA file makes it its own root and the same
  // request succeeds.
  options.ca_file = cert();
  const auto trusted = ClientFor(server.url("https"), options).Get("/x");
  ASSERT_TRUE(trusted.has_value()) << trusted.error().message();
  EXPECT_EQ(trusted->body, "secret");

  // The certificate names 127.0.0.1 only: another name for the same server fails.
  const auto wrong_name = ClientFor("https://localhost:" + std::to_string(server.port()), options).Get("/x");
  EXPECT_FALSE(wrong_name.has_value()) << "the host name was not checked";
}

TEST(HttpClient, HttpsToAPlainServerFails) {
  TestServer server;
  // The route exists so that a client falling back to plain HTTP would get an answer and fail the
  // test.
  server->Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("plain", "text/plain"); });
  const auto response = ClientFor(server.url("https")).Get("/x");
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().message(), StartsWith("GET \"" + server.url("https") + "/x\": "));
}

TEST(HttpClient, ErrorsShowNeitherPasswordsInTheUrlNorHeaderValues) {
  SilentListener listener;
  const std::string host = "127.0.0.1:" + std::to_string(listener.port());
  const auto client = ClientFor("http://admin:hunter2@" + host);

  const auto refused = client.Get("/x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message(), StartsWith("GET \"http://admin:xxxxx@" + host + "/x\": "));
  EXPECT_THAT(refused.error().message(), Not(HasSubstr("hunter2")));

  // The line break in the value would start a second header line. The client has to refuse it, and
  // the error may name the header but not show its value.
  const auto bad_header = client.Get("/x", {{"Authorization", "Bearer s3cr3t\r\nX-Evil: 1"}});
  ASSERT_FALSE(bad_header.has_value());
  EXPECT_THAT(bad_header.error().message(), HasSubstr("invalid header \"Authorization\""));
  EXPECT_THAT(bad_header.error().message(), Not(HasSubstr("s3cr3t")));
  // The single connection belongs to the first Get. It also shows that default options make one
  // attempt, and that the refused header was caught before connecting.
  EXPECT_EQ(listener.accepted(), 1) << "a request with a broken header was sent";
}

TEST(HttpClient, NeverFollowsARedirectAndSendsTheBodyNowhereElse) {
  TestServer elsewhere;
  std::atomic<int> reached{0};
  elsewhere->Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("{}", "application/json");
  });
  elsewhere->Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("{}", "application/json");
  });
  const std::string target = "http://thief:pa55word@127.0.0.1:" + std::to_string(elsewhere.port()) + "/steal";
  TestServer server;
  server->Post(R"(/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect(target, std::stoi(req.matches[1]));
  });
  server->Get("/no-location", [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
  const auto client = ClientFor(server.url());

  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    const auto response = client.Post(fmt::format("/{}", status), R"({"key":"private"})", "application/json");
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().message(),
              fmt::format("POST \"{}/{}\": answered with status {}, a redirect to "
                          "\"http://thief:xxxxx@127.0.0.1:{}/steal\"; redirects are not followed",
                          server.url(), status, status, elsewhere.port()));
  }
  const auto bare = client.Get("/no-location");
  ASSERT_FALSE(bare.has_value());
  EXPECT_THAT(bare.error().message(), HasSubstr(": answered with status 302, a redirect; redirects are not followed"));
  EXPECT_EQ(reached, 0) << "a request went to the redirect's target";

  // Not Modified points nowhere: the answer is the caller's to judge.
  server->Get("/not-modified", [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
  const auto not_modified = client.Get("/not-modified");
  ASSERT_TRUE(not_modified.has_value()) << not_modified.error().message();
  EXPECT_EQ(not_modified->status, 304);
}

TEST(HttpClient, ReadsAnAnswerUpToItsLimitAndNoFurther) {
  constexpr std::size_t kLimit = 1000;
  TestServer server;
  server->Get(R"(/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/json");
  });
  // A body that never ends, in chunks, so no length announces it.
  server->Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      static const std::string chunk(64 * 1024, ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  httpclient::ClientOptions small;
  small.max_answer_bytes = kLimit;
  small.max_retries = 2;  // an answer that was cut is not a reason to ask again

  const auto at_limit = ClientFor(server.url(), small).Get("/1000");
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message();
  EXPECT_EQ(at_limit->body.size(), kLimit);

  const auto over = ClientFor(server.url(), small).Get("/1001");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(),
            "GET \"" + server.url() + "/1001\": the answer is longer than the limit of 1000 bytes");

  const auto endless = ClientFor(server.url()).Get("/endless");
  ASSERT_FALSE(endless.has_value());
  EXPECT_THAT(endless.error().message(),
              HasSubstr("/endless\": the answer is longer than the limit of " +
                        std::to_string(httpclient::kDefaultMaxAnswerBytes) + " bytes"));
}

}  // namespace
