/*
 * Sends the setup service's requests and turns each HTTP outcome into a Status. The upload and the
 * switch pass their responses through CheckAnswer, which tests in turn for a transport error, a
 * status other than 200 and a JSON body that does not decode. The reachability check bypasses it,
 * because there a 404 is as good an answer as a 200.
 */
#include "vx8importer/clients/vantor_setup_client.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vx8importer/clients/json_answer.h"
#include "vx8importer/clients/service_client_options.h"

namespace vx8importer {
namespace {

Result<StatusResponse> DecodeStatusResponse(const nlohmann::json& json) {
  StatusResponse answer;
  // A null answer, like a missing or null status, leaves Status empty and succeeds; only a wrong
  // type fails, so {} passes and {"status": 1} does not.
  if (json.is_null()) return answer;
  if (!json.is_object()) return Fail("decode setup status: the answer is not a JSON object");
  const auto status = json.find("status");
  if (status == json.end() || status->is_null()) return answer;
  if (!status->is_string()) return Fail("decode setup status: \"status\" is not a string");
  answer.Status = status->get<std::string>();
  return answer;
}

// Only 200 counts; its JSON answer must decode even though nothing reads it.
Status CheckAnswer(const Result<httpclient::Response>& response) {
  if (!response) return Fail(response.error());
  if (response->status != 200) return Fail(fmt::format("unexpected status code: {}", response->status));
  // A 200 with another content type, such as text/html, succeeds with its body unread.
  if (!IsJSONContentType(response->content_type)) return {};
  auto json = ParseJSONAnswer(response->body);
  if (!json) return FailWrap("decode setup status", json.error());
  if (auto answer = DecodeStatusResponse(*json); !answer) return Fail(answer.error());
  return {};
}

}  // namespace

VantorSetupClient NewVantorSetupClient(std::string base_url) {
  return VantorSetupClient(httpclient::Client(ServiceClientOptions(std::move(base_url))));
}

Status VantorSetupClient::PostSSLConfig(const SSLConfigRequest& request) const {
  nlohmann::ordered_json json;
  json["crt"] = request.ServerCert;
  json["key"] = request.PrivateKey;
  std::string body;
  try {
    // Assigning the strings above does not check their encoding; dump does, and throws on invalid
    // UTF-8.
    body = json.dump();
  } catch (const nlohmann::json::exception&) {
    // Never quote the key: it is a secret.
    return Fail("encode SSL config: the certificate or key is not UTF-8 text");
  }
  return CheckAnswer(client_.Post("/setup/uploadcert", body, "application/json"));
}

Status VantorSetupClient::SwithHttps() const { return CheckAnswer(client_.Get("/setup/https_switch")); }

Status VantorSetupClient::CheckReachable() const {
  if (auto answered = client_.Get("/"); !answered) return Fail(answered.error());
  return {};
}

}  // namespace vx8importer
