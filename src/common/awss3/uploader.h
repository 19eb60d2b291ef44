#pragma once

// The managed upload of one file: a single PutObject up to a threshold,
// otherwise a multipart upload whose parts go out in parallel. A
// multipart upload that fails anywhere is aborted, so the store keeps no
// half-made object.
//
// Parts are sent by `parts_in_flight` workers, each taking the next part
// number as soon as its last part is stored: one slow part holds up only its
// own worker. A worker hashes its next part while the others' parts are on
// the wire, and sends on a connection it keeps open from part to part; the
// uploader keeps its connections open from file to file as well.
//
// Memory: every body, a whole file's or a part's, is read from the file as
// it is sent (request_body.h), so neither the file's size nor the part size
// shows in memory. Every body is sent with its SHA-256, so the store can
// check what arrived.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/awss3/client.h"
#include "common/awss3/connection_pool.h"
#include "common/awss3/input_file.h"
#include "errors/error.h"

namespace awss3 {

struct ExchangeRequest;

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// The defaults come from measurement against the local object store on the
// installation's host (bench/README.md): a multipart upload costs the store
// two more requests and a second pass over the object to join its parts, so
// parts pay only once a file is large enough for several of them to be on
// the wire at once; below that, one PUT is faster.
struct UploaderOptions {
  // A file larger than this goes up as a multipart upload, one no larger in
  // one PutObject (at most S3's 5 GiB per request).
  std::uint64_t multipart_threshold = 1024 * kMiB;
  // Bytes per part. Raised for a file that would need more than S3's
  // 10,000 parts; S3 refuses parts below 5 MiB except the last.
  std::size_t part_size = 16 * kMiB;
  // Parts on the wire at once, each read, hashed and sent by a worker of
  // its own (at most 64).
  std::size_t parts_in_flight = 4;
};

// How Upload sends a file of `size` bytes under `options`: in one PutObject
// (a file no larger than the threshold), or in parts of the options' part
// size, or larger parts for a file that would need more than S3's 10,000.
struct UploadPlan {
  bool multipart = false;
  std::uint64_t part_size = 0;  // when multipart
};
UploadPlan PlanUpload(std::uint64_t size, const UploaderOptions& options = {});

// Every object is stored with this content type.
inline constexpr std::string_view kObjectContentType = "application/octet-stream";

class Uploader {
 public:
  explicit Uploader(const Client& client, UploaderOptions options = {});

  // Uploads the whole of `file` to `bucket` under `key`, replacing any
  // object there. Errors name the step and carry the store's answer, e.g.
  // "put object b/k: 403 SignatureDoesNotMatch: ...". The file is uploaded
  // as large as it is when the upload starts; one that shrinks meanwhile
  // fails the upload. Uploads may run on several threads at once.
  Status Upload(std::string_view bucket, std::string_view key, const InputFile& file) const;

  // The options as the uploader holds them, each within S3's limits: what
  // decides an upload's plan (PlanUpload) and so its object's ETag.
  const UploaderOptions& options() const { return options_; }

 private:
  Status PutObject(std::string_view bucket, std::string_view key, const InputFile& file,
                   const FileVersion& version) const;
  Status MultipartUpload(std::string_view bucket, std::string_view key, const InputFile& file,
                         const FileVersion& version, std::size_t part_size) const;
  // One request on a kept-alive connection; the answer's body into `answer`
  // when given.
  Status Send(const ExchangeRequest& request, std::string* answer = nullptr) const;

  const Client& client_;
  UploaderOptions options_;
  // Connections open from earlier requests; lending them out changes nothing
  // an uploader's user can see.
  mutable ConnectionPool connections_;
};

}  // namespace awss3
