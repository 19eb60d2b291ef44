/*
 * Recurses through a folder tree, listing each folder only when the walk reaches it.
 */
#include "vx8importer/product/vpack/folder_walk.h"

#include <vector>

#include "commons/fsutil/folder.h"
#include "commons/pathutil/path.h"

namespace vpack {

Status WalkFiles(const std::string& root, const std::function<Status(const std::string& path)>& visit) {
  Result<std::vector<fsutil::FolderEntry>> entries = fsutil::ListFolder(root);
  if (!entries) return FailWrap("failed to walk through vpack directory", entries.error());
  for (const fsutil::FolderEntry& entry : *entries) {
    const std::string path = pathutil::JoinPath({root, entry.name});
    // A nested walk has already wrapped its own listing failure, so passing the result up
    // unchanged keeps the prefix single at any depth.
    if (Status visited = entry.is_folder ? WalkFiles(path, visit) : visit(path); !visited) return visited;
  }
  return {};
}

}  // namespace vpack
