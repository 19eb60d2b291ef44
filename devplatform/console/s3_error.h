#pragma once

// The XML error answers of S3 ("<Error><Code>...</Code>..."), which S3
// clients parse to tell what went wrong.

#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Response;
}

namespace devconsole {

struct S3Error {
  int status = 0;
  std::string code;
  std::string message;
  // Further elements after Message, such as StringToSign.
  std::vector<std::pair<std::string, std::string>> details;
};

std::string S3ErrorXml(const S3Error& error, const std::string& resource);
void RespondWithS3Error(httplib::Response& response, const S3Error& error,
                        const std::string& resource);

}  // namespace devconsole
