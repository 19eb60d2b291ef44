#pragma once

// A folder's entries in name order (byte order). Symbolic links are never
// followed: a link is listed as what it is, not as what it points to.

#include <string>
#include <vector>

#include "errors/error.h"

namespace fsutil {

struct FolderEntry {
  std::string name;
  bool is_folder = false;  // a real folder, not a link to one
};

// The entries of `path` but "." and "..", sorted by name. Fails with
// "open <path>: <reason>" or "readdir <path>: <reason>" (fsutil::SystemError).
Result<std::vector<FolderEntry>> ListFolder(const std::string& path);

}  // namespace fsutil
