#include "common/awss3/bucket_check.h"

#include <string>

#include "common/awss3/connection_pool.h"
#include "common/awss3/exchange.h"

namespace awss3 {

Status CheckBucket(const Client& client, std::string_view bucket) {
  ConnectionPool connections;
  auto connection = connections.Take();
  const std::string url = client.endpoint() + "/" + UriEncode(bucket) + "?location=";
  Exchange exchange(*connection, client, {"GET", url, "application/xml", {}});
  if (Status answered = exchange.Perform(); !answered) {
    return FailWrap("check bucket " + std::string(bucket), answered.error());
  }
  return {};
}

}  // namespace awss3
