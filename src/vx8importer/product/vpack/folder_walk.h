#pragma once

// Walks a vpack version folder: its files in name order (byte order), depth
// first, symbolic links never followed (commons/fsutil/folder.h).

#include <functional>
#include <string>

#include "errors/error.h"

namespace vpack {

// Visits every entry below `root` that is not a folder, depth first, the
// entries of each folder in name order; `path` is `root` and the names below
// it joined with "/". Stops at the first error of `visit`, returned as it
// is, or at the first folder that cannot be read, returned as
// "failed to walk through vpack directory: <reason>".
Status WalkFiles(const std::string& root, const std::function<Status(const std::string& path)>& visit);

}  // namespace vpack
