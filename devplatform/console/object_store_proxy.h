#pragma once

// The object store under "/vantor/files": every request must carry a valid
// SigV4 signature of the configured access key; a signed request goes on to
// the store behind (moto) with the prefix removed, signed anew for it, and its
// answer comes back unchanged. Bodies are streamed, never held whole.

#include <string>
#include <string_view>

#include "request_verifier.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace devconsole {

inline constexpr std::string_view kObjectStorePrefix = "/vantor/files";

class ObjectStoreProxy {
 public:
  // `store_url` like "http://127.0.0.1:5000"; "" answers 503 to every request.
  ObjectStoreProxy(std::string store_url, Credentials credentials);
  void Mount(httplib::Server& server);

 private:
  // `body` is nullptr for methods whose body httplib has already read.
  void Serve(const httplib::Request& request, httplib::Response& response,
             const httplib::ContentReader* body) const;

  std::string store_url_;
  std::string store_host_;  // host:port, the Host header the store sees
  Credentials credentials_;
};

}  // namespace devconsole
