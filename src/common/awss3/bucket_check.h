#pragma once

// A signed read-only request on a bucket, for a pre-flight: it fails where
// an upload into the bucket would fail for want of the right credentials or
// of the bucket itself, and writes nothing.

#include <string_view>

#include "common/awss3/client.h"
#include "errors/error.h"

namespace awss3 {

// GET "<endpoint>/<bucket>?location=" (the bucket's region), signed as every
// upload is. Fails with "check bucket <bucket>: <status> <Code>: <Message>"
// (403 SignatureDoesNotMatch, 403 InvalidAccessKeyId, 404 NoSuchBucket, ...)
// or the transport failure.
Status CheckBucket(const Client& client, std::string_view bucket);

}  // namespace awss3
