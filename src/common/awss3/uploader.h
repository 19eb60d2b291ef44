#pragma once

// The managed upload of one file: a single PutObject up to a threshold,
// otherwise a multipart upload whose parts go out in parallel. A
// multipart upload that fails anywhere is aborted, so the store keeps no
// half-made object.
//
// Parts are sent by `parts_in_flight` workers, each taking the next part
// number as soon as its last part is stored: one slow part holds up only its
// own worker. A worker sends on a connection it keeps open from part to
// part; the uploader keeps its connections open from file to file as well.
//
// Memory: every body, a whole file's or a part's, is read from the file as
// it is sent, 512 KiB at a time (request_body.h), so neither the file's size
// nor the part size nor the parts in flight show in memory (13 to 14 MiB for
// the whole process, whatever the file).
//
// Integrity. Each byte is read once and goes out as UNSIGNED-PAYLOAD; the
// exchange takes the MD5 of the bytes as it sends them, and the store's
// answer must carry that MD5 as the object's or the part's ETag
// (exchange.h). A body altered on the way is therefore noticed on every PUT
// and every part: it is sent again, as after a transient failure, and fails
// the upload once its attempts are spent; a single object the store took
// from it is deleted, a multipart upload aborted. A file that changes while
// it is read (its size or its modification or change time differ from what
// they were when the upload began) fails the upload too, with the same
// clean-up: the object would be neither the file's old content nor its new.
//
// Why not a signed SHA-256 of each body, as bodies were sent before: the
// signature needs the digest before the first byte goes out, so each body
// was read twice, and nothing went on the wire while a 300 MiB file was
// hashed; the store hashed every body a second time to check it. On two
// cores shared by the store and the tool, those passes were taken from the
// store, which sets the pace (bench/README.md: the
// uploader at 0.72 of `curl -T`'s throughput with them and parts above
// 128 MiB, 0.84 without them, files up to 1 GiB in one PUT).
// MD5 costs this side more processor time per byte than SHA-256 with the
// processor's SHA extensions, but it runs as the bytes stream out, and the
// store computes it anyway for its ETag. Content-MD5 would have needed the
// digest before the body again, and a store-side checksum header is not
// something every S3-compatible store checks.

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
// installation's host (bench/README.md, "The upload settings"): a multipart
// upload costs the store two more requests and a second pass over the
// object to join its parts. On two cores one PUT of a 300 MiB file beats any
// parts (0.78 of curl's throughput against 0.69 for 16 MiB parts, four in
// flight, and 0.62 for 32 MiB parts); at 1 GiB the two are even (0.73 and
// 0.72). Above that, parts: they were faster where the store had more cores,
// and a part that fails is sent again alone, not the whole file.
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
  // as it is when the upload starts; one that changes meanwhile fails the
  // upload ("read <path>: the file changed during the upload", or "...: the
  // file ended early; ..." when it shrank under a part not yet read), and
  // nothing of it stays in the store. Uploads may run on several threads at
  // once.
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
