#pragma once

// A plain libcurl client for the stand-in tests, so requests are made and
// signed by an implementation independent of the stand-in's own.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devplatform_test {

struct Signing {
  std::string access_key_id;
  std::string secret_access_key;
  std::string region = "us-east-1";
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> body;  // sent with Content-Length when set
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<Signing> signing;  // SigV4 by libcurl (CURLOPT_AWS_SIGV4)
};

struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string error;  // transport failure; status is 0 then

  // The first header of that name (any letter case), or "".
  std::string Header(const std::string& name) const;
};

HttpResponse Send(const HttpRequest& request);

// The text of <name>...</name> in an XML answer, or "".
std::string XmlElement(const std::string& xml, const std::string& name);

}  // namespace devplatform_test
