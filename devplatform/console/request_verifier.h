#pragma once

// Checks that an object-store request is signed with SigV4 (Authorization
// header) by the one access key the stand-in knows, the way S3 checks it:
// the canonical request covers the path exactly as the client sent it.

#include <chrono>
#include <expected>
#include <string>

#include "s3_error.h"

namespace httplib {
struct Request;
}

namespace devconsole {

struct Credentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::string region;
};

// What the client promised about the body in x-amz-content-sha256.
struct PayloadClaim {
  bool is_unsigned = false;
  std::string sha256_hex;  // lower case; empty when unsigned
};

// The payload claim of a correctly signed request, or the error to answer.
std::expected<PayloadClaim, S3Error> VerifyRequest(const httplib::Request& request,
                                                   const Credentials& credentials,
                                                   std::chrono::system_clock::time_point now);

// "YYYYMMDDTHHMMSSZ"
std::string AmzDate(std::chrono::system_clock::time_point time);

}  // namespace devconsole
