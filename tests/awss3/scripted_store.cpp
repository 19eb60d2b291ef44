#include "scripted_store.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <span>

#include "commons/digestutil/digest_stream.h"
#include "commons/strutil/hex.h"

namespace s3test {
namespace {

// multipart_test.cpp spells out the same id in kUploadIdQuery, so the two must change together.
constexpr const char* kUploadId = "scripted-upload-1";

// The value of `name` in a query such as "partNumber=3&uploadId=x".
std::string QueryValue(const std::string& query, const std::string& name) {
  // In "partNumber=3&uploadId=x" the first pair ends at 12 and the next starts at 13; after the
  // last pair start passes the size and the loop ends.
  for (std::size_t start = 0; start < query.size();) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    // The "=" makes the whole name match, so "part" does not find partNumber. The value is
    // returned without percent-decoding.
    if (pair.starts_with(name + "=")) return pair.substr(name.size() + 1);
    start = end + 1;
  }
  return "";
}

}  // namespace

int RecordedRequest::PartNumber() const {
  if (method != "PUT") return 0;
  const std::string text = QueryValue(query, "partNumber");
  int number = 0;
  // Without a number in the query, from_chars leaves number at 0, which callers read as "not a
  // part".
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

std::string ScriptedStore::ETagOf(std::string_view body) {
  digestutil::DigestStream md5(digestutil::Algorithm::kMd5);
  md5.Update(std::span<const char>(body.data(), body.size()));
  std::string etag = "\"";
  etag += strutil::LowerHex(std::span<const unsigned char>(md5.Finish()));
  etag += '"';
  return etag;
}

Result<std::unique_ptr<ScriptedStore>> ScriptedStore::Start(Script script) {
  std::unique_ptr<ScriptedStore> store(new ScriptedStore());
  store->script_ = std::move(script);
  store->server_ = std::make_unique<httplib::Server>();
  ScriptedStore* self = store.get();
  const auto serve = [self](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    const auto question = request.target.find('?');
    recorded.path = request.target.substr(0, question);
    recorded.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    recorded.expect_continue = request.get_header_value("Expect") == "100-continue";
    recorded.client_port = request.remote_port;
    recorded.body = request.body;
    {
      std::lock_guard lock(self->mutex_);
      self->requests_.push_back(recorded);
    }
    std::optional<ScriptedAnswer> answer;
    if (self->script_) answer = self->script_(recorded);
    if (!answer) {
      answer.emplace();
      if (recorded.method == "POST" && recorded.query == "uploads=") {
        answer->body = std::string("<InitiateMultipartUploadResult><UploadId>") + kUploadId +
                       "</UploadId></InitiateMultipartUploadResult>";
      } else if (recorded.method == "POST") {
        answer->body = "<CompleteMultipartUploadResult></CompleteMultipartUploadResult>";
      } else if (recorded.method == "DELETE") {
        answer->status = 204;
      } else if (recorded.method == "PUT") {
        answer->etag = ETagOf(recorded.body);
      }
    }
    if (!answer->etag.empty()) response.set_header("ETag", answer->etag);
    response.status = answer->status;
    if (!answer->body.empty()) response.set_content(answer->body, "application/xml");
  };
  // Connections stay open as long as the client keeps them: the tests count them.
  store->server_->set_keep_alive_max_count(1000);
  store->server_->Put(".*", serve);
  store->server_->Post(".*", serve);
  store->server_->Delete(".*", serve);
  store->port_ = store->server_->bind_to_any_port("127.0.0.1");
  if (store->port_ <= 0) return Fail("scripted store: cannot listen on 127.0.0.1");
  store->thread_ = std::thread([self] { self->server_->listen_after_bind(); });
  // Until the server runs, stop() would not reach it.
  while (!store->server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return store;
}

ScriptedStore::~ScriptedStore() {
  server_->stop();
  // If binding failed, no thread was started and there is nothing to join.
  if (thread_.joinable()) thread_.join();
}

std::vector<RecordedRequest> ScriptedStore::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace s3test
