#pragma once

// The files the upload benchmark sends: a set of many small vpack files and a
// set of a few large ones, generated under a folder of the benchmark's own,
// and the list that tells each contender what to upload under which key.

#include <cstdint>
#include <string>
#include <vector>

#include "errors/error.h"

namespace bench {

struct UploadFile {
  std::string path;
  std::string key;  // below the contender's own prefix
};

struct UploadSet {
  std::string name;  // "small", "large"
  std::vector<UploadFile> files;
  std::uint64_t bytes = 0;
};

// `count` files of `size` bytes each, in `folder` (created), with keys
// "<name>/<version>/<file>" as a vpack version folder would give them.
Result<UploadSet> GenerateUploadSet(const std::string& name, const std::string& folder, std::size_t count,
                                    std::uint64_t size);

// Writes "<path>\t<prefix><key>" lines, the form the contenders read.
Status WriteUploadList(const UploadSet& set, const std::string& prefix, const std::string& list_file);

}  // namespace bench
