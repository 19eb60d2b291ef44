#include "moto_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace s3test {
namespace {

// Requests moto lets through before it checks signatures: the three IAM
// calls of SetUpSignedUser.
constexpr int kUncheckedRequests = 3;

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  auto start = text.find(open);
  if (start == std::string::npos) return "";
  start += open.size();
  auto end = text.find(close, start);
  return end == std::string::npos ? "" : text.substr(start, end - start);
}

std::string EscapePath(const std::string& path) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    auto slash = path.find('/', start);
    std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    char* escaped = curl_easy_escape(nullptr, segment.c_str(), static_cast<int>(segment.size()));
    out += escaped;
    curl_free(escaped);
    if (slash == std::string::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

size_t Collect(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

}  // namespace

Result<std::unique_ptr<MotoServer>> MotoServer::Start() {
  std::unique_ptr<MotoServer> server(new MotoServer());
  server->port_ = testsupport::FreeTcpPort();
  auto process = testsupport::ServiceProcess::Start(
      {.argv = {"moto_server", "-H", "127.0.0.1", "-p", std::to_string(server->port_)},
       .env = {{"INITIAL_NO_AUTH_ACTION_COUNT", std::to_string(kUncheckedRequests)}},
       .log_file = ::testing::TempDir() + "moto-" + std::to_string(server->port_) + ".log",
       .ready_port = server->port_,
       .ready_timeout = std::chrono::seconds(60)});
  if (!process) return Fail(process.error());
  server->process_ = std::move(*process);
  if (auto user = server->SetUpSignedUser(); !user) return Fail(user.error());
  return server;
}

Status MotoServer::SetUpSignedUser() {
  const std::string policy =
      R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Action":"s3:*","Resource":"*"}]})";
  char* escaped_policy = curl_easy_escape(nullptr, policy.c_str(), static_cast<int>(policy.size()));
  const std::string policy_form = std::string("PolicyDocument=") + escaped_policy;
  curl_free(escaped_policy);

  const std::string user = "Version=2010-05-08&UserName=vx8-importer";
  for (const std::string& form : {"Action=CreateUser&" + user, "Action=CreateAccessKey&" + user,
                                  "Action=PutUserPolicy&PolicyName=s3-all&" + policy_form + "&" + user}) {
    auto answer = Send("POST", "/", "iam", form);
    if (!answer) return Fail(answer.error());
    if (answer->status != 200) return Fail("iam set-up: " + std::to_string(answer->status) + ": " + answer->body);
    if (form.starts_with("Action=CreateAccessKey")) {
      access_key_id_ = Between(answer->body, "<AccessKeyId>", "</AccessKeyId>");
      secret_access_key_ = Between(answer->body, "<SecretAccessKey>", "</SecretAccessKey>");
    }
  }
  if (access_key_id_.empty() || secret_access_key_.empty()) return Fail("iam set-up: no access key in the answer");
  return {};
}

Status MotoServer::CreateBucket(const std::string& bucket) {
  auto answer = Send("PUT", "/" + bucket, "s3");
  if (!answer) return Fail(answer.error());
  if (answer->status != 200) return Fail("create bucket: " + std::to_string(answer->status) + ": " + answer->body);
  return {};
}

Result<StoredObject> MotoServer::GetObject(const std::string& bucket, const std::string& key) {
  auto answer = Send("GET", "/" + bucket + "/" + EscapePath(key), "s3");
  if (!answer) return Fail(answer.error());
  if (answer->status != 200) return Fail(std::to_string(answer->status) + ": " + answer->body);
  return StoredObject{std::move(answer->body), std::move(answer->etag)};
}

Result<std::string> MotoServer::ListMultipartUploads(const std::string& bucket) {
  auto answer = Send("GET", "/" + bucket + "?uploads=", "s3");
  if (!answer) return Fail(answer.error());
  if (answer->status != 200) return Fail(std::to_string(answer->status) + ": " + answer->body);
  return answer->body;
}

Result<MotoServer::Answer> MotoServer::Send(const std::string& method, const std::string& path,
                                            const std::string& service, const std::string& form_body) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  Answer answer;
  const std::string url = endpoint() + path;
  const std::string scope = "aws:amz:us-east-1:" + service;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
  headers = curl_slist_append(headers, form_body.empty() ? "Content-Type: application/octet-stream"
                                                         : "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  if (!form_body.empty()) {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form_body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(form_body.size()));
  } else if (method == "PUT") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, 0L);
  }
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl.get(), CURLOPT_AWS_SIGV4, scope.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_USERNAME, access_key_id_.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, secret_access_key_.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  CURLcode code = curl_easy_perform(curl.get());
  curl_slist_free_all(headers);
  if (code != CURLE_OK) return Fail(std::string("harness request: ") + curl_easy_strerror(code));
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  curl_header* etag = nullptr;
  if (curl_easy_header(curl.get(), "ETag", 0, CURLH_HEADER, -1, &etag) == CURLHE_OK) answer.etag = etag->value;
  return answer;
}

}  // namespace s3test
