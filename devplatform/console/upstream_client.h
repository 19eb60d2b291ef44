#pragma once

// One HTTP request to the object store behind the stand-in, over libcurl,
// with the body streamed out of a BodyPipe.

#include <string>
#include <utility>
#include <vector>

#include "body_pipe.h"
#include "errors/error.h"

namespace devconsole {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct UpstreamRequest {
  std::string method;
  std::string url;
  HeaderList headers;       // sent as given; libcurl adds none that matter
  BodyPipe* body = nullptr;  // nullptr: no body
  long long body_size = 0;
};

struct UpstreamResponse {
  long status = 0;
  HeaderList headers;
  std::string body;
};

// A transport failure (no answer) is an error; any status is a response.
Result<UpstreamResponse> SendUpstream(const UpstreamRequest& request);

}  // namespace devconsole
