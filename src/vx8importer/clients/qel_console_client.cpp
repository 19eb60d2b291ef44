/*
 * Sends one status request and narrows the answer in steps: transport, status code, content type,
 * JSON syntax, then the object's shape. Missing information leaves the answer false, while
 * information of the wrong type is an error.
 */
#include "vx8importer/clients/qel_console_client.h"

#include <fmt/format.h>

#include "vx8importer/clients/json_answer.h"
#include "vx8importer/clients/service_client_options.h"

namespace vx8importer {

QelConsoleClient NewQelConsoleClient(std::string base_url) {
  return QelConsoleClient(httpclient::Client(ServiceClientOptions(std::move(base_url))));
}

Result<CheckOpInitStatusResponse> QelConsoleClient::CheckOpInitStatus() const {
  auto response = client_.Get("/op/init/status");
  if (!response) return Fail(response.error());
  if (response->status != 200) return Fail(fmt::format("unexpected status code: {}", response->status));

  CheckOpInitStatusResponse answer;
  if (!IsJSONContentType(response->content_type)) return answer;
  auto json = ParseJSONAnswer(response->body);
  if (!json) return FailWrap("decode op init status", json.error());
  if (json->is_null()) return answer;
  if (!json->is_object()) return Fail("decode op init status: the answer is not a JSON object");
  const auto status = json->find("status");
  // An absent or null "status" keeps the default false. The string "true" is present but not a
  // boolean, so it fails below instead of being converted.
  if (status == json->end() || status->is_null()) return answer;
  if (!status->is_boolean()) return Fail("decode op init status: \"status\" is not a boolean");
  answer.Status = status->get<bool>();
  return answer;
}

}  // namespace vx8importer
