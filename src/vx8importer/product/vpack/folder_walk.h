#pragma once

// Folders read in name order (byte order), symbolic links never followed:
// a link is reported as what it is, not as what it points to.

#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace vpack {

struct FolderEntry {
  std::string name;
  bool is_folder = false;  // a real folder, not a link to one
};

// The entries of `folder`, sorted by name. Fails with "open <folder>: <reason>".
Result<std::vector<FolderEntry>> ListFolder(const std::string& folder);

// Visits every entry below `root` that is not a folder, depth first, the
// entries of each folder in name order; `path` is `root` and the names below
// it joined with "/". Stops at the first error of `visit`, returned as it
// is, or at the first entry or folder that cannot be read, returned as
// "failed to walk through vpack directory: <reason>".
Status WalkFiles(const std::string& root, const std::function<Status(const std::string& path)>& visit);

}  // namespace vpack
