/*
 * Starts a moto_server process and gives it a user whose key signs the later requests. Start
 * chooses the port, launches the process and hands over to SetUpSignedUser, which posts the IAM
 * forms, cuts the key out of an XML answer and builds store_ from it. A failure at any step
 * returns an error and drops the half-built server.
 */
#include "moto_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace s3test {
namespace {

// Requests moto lets through before it checks signatures: the three IAM
// calls of SetUpSignedUser.
constexpr int kUncheckedRequests = 3;

// Takes the first match only, and returns "" if either tag is missing, so a missing element and an
// empty one look alike to the caller.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  auto start = text.find(open);
  if (start == std::string::npos) return "";
  start += open.size();
  auto end = text.find(close, start);
  return end == std::string::npos ? "" : text.substr(start, end - start);
}

std::string FormEscape(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  std::string out = escaped;
  // The escaped text belongs to curl and is freed here, after the copy into out.
  curl_free(escaped);
  return out;
}

}  // namespace

Result<std::unique_ptr<MotoServer>> MotoServer::Start() {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<MotoServer> server(new MotoServer());
  server->port_ = testsupport::FreeTcpPort();
  auto process = testsupport::ServiceProcess::Start(
      {.argv = {"moto_server", "-H", "127.0.0.1", "-p", std::to_string(server->port_)},
       .env = {{"INITIAL_NO_AUTH_ACTION_COUNT", std::to_string(kUncheckedRequests)}},
       .log_file = ::testing::TempDir() + "moto-" + std::to_string(server->port_) + ".log",
       .ready_port = server->port_,
       .ready_timeout = std::chrono::seconds(60)});
  if (!process) return Fail(process.error());
  // From here the server owns the process, so a failed set-up below destroys both.
  server->process_ = std::move(*process);
  if (auto user = server->SetUpSignedUser(); !user) return Fail(user.error());
  return server;
}

Status MotoServer::SetUpSignedUser() {
  // Unchecked requests still need a signature's form: moto reads the
  // service to route to from its credential scope.
  const SignedStore bootstrap(endpoint(), "bootstrap", "bootstrap");
  const std::string policy =
      R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Action":"s3:*","Resource":"*"}]})";
  const std::string user = "Version=2010-05-08&UserName=vx8-importer";
  // The order matters: the user must exist before a key or a policy can be attached to it. The
  // number of forms must stay equal to kUncheckedRequests, or a form would be checked against the
  // bootstrap key, or a later request would slip through unchecked.
  for (const std::string& form :
       {"Action=CreateUser&" + user, "Action=CreateAccessKey&" + user,
        "Action=PutUserPolicy&PolicyName=s3-all&PolicyDocument=" + FormEscape(policy) + "&" + user}) {
    auto answer = bootstrap.Send("POST", "/", "iam", form);
    if (!answer) return Fail(answer.error());
    if (answer->status != 200) return Fail("iam set-up: " + std::to_string(answer->status) + ": " + answer->body);
    if (form.starts_with("Action=CreateAccessKey")) {
      access_key_id_ = Between(answer->body, "<AccessKeyId>", "</AccessKeyId>");
      secret_access_key_ = Between(answer->body, "<SecretAccessKey>", "</SecretAccessKey>");
    }
  }
  if (access_key_id_.empty() || secret_access_key_.empty()) return Fail("iam set-up: no access key in the answer");
  // store() dereferences this optional, so Start returns a server only after it is filled.
  store_.emplace(endpoint(), access_key_id_, secret_access_key_);
  return {};
}

}  // namespace s3test
