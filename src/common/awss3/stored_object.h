#pragma once

// What the store holds under a key, asked without reading the object back
// (a HEAD request), and the ETag an upload of a file would give its object,
// worked out from the file alone: for a single PutObject the MD5 of the
// bytes, for a multipart upload the MD5 of the parts' MD5s followed by "-"
// and the number of parts, each in quotes as the store sends it. Both follow
// the uploader's own plan (PlanUpload), so an upload and its check never
// disagree on the form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/awss3/client.h"
#include "common/awss3/connection_pool.h"
#include "common/awss3/input_file.h"
#include "common/awss3/uploader.h"
#include "errors/error.h"

namespace awss3 {

struct StoredObject {
  std::uint64_t size = 0;
  std::string etag;  // as the store sends it, quotes included
};

class ObjectInspector {
 public:
  explicit ObjectInspector(const Client& client) : client_(client) {}

  // The object under `key` in `bucket`, or none when the store has no such
  // object. Errors read "head object <bucket>/<key>: ...".
  Result<std::optional<StoredObject>> Head(std::string_view bucket, std::string_view key) const;

 private:
  const Client& client_;
  mutable ConnectionPool connections_;
};

// The ETag the store gives the object that Uploader::Upload with `options`
// makes of `file`. The file is read once, a buffer at a time.
Result<std::string> UploadETag(const InputFile& file, const UploaderOptions& options = {});

}  // namespace awss3
