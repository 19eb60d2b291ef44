#include "common/awss3/bucket_check.h"

#include "common/awss3/connection_pool.h"
#include "common/awss3/exchange.h"

namespace awss3 {

Status CheckBucket(const Client& client, std::string_view bucket) {
  ConnectionPool connections;
  auto connection = connections.Take();
  Exchange exchange(*connection, client, {"GET", client.BucketUrl(bucket, "location="), "application/xml", {}});
  if (Status answered = exchange.Perform(); !answered) {
    return FailWrap("check bucket " + std::string(bucket), answered.error());
  }
  return {};
}

}  // namespace awss3
