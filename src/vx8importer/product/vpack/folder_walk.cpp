#include "vx8importer/product/vpack/folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace vpack {
namespace {

namespace fs = std::filesystem;

errors::Error SystemError(std::string_view operation, const std::string& path, const std::error_code& code) {
  return errors::Error(fmt::format("{} {}: {}", operation, path, code.message()));
}

}  // namespace

Result<std::vector<FolderEntry>> ListFolder(const std::string& folder) {
  std::error_code code;
  fs::directory_iterator it(folder, code);
  if (code) return Fail(SystemError("open", folder, code));
  std::vector<FolderEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(code)) {
    const fs::file_status status = it->symlink_status(code);
    if (code) return Fail(SystemError("lstat", it->path().string(), code));
    entries.push_back({it->path().filename().string(), fs::is_directory(status)});
  }
  if (code) return Fail(SystemError("read", folder, code));
  std::ranges::sort(entries, {}, &FolderEntry::name);
  return entries;
}

Status WalkFiles(const std::string& root, const std::function<Status(const std::string& path)>& visit) {
  Result<std::vector<FolderEntry>> entries = ListFolder(root);
  if (!entries) return FailWrap("failed to walk through vpack directory", entries.error());
  for (const FolderEntry& entry : *entries) {
    const std::string path = root + "/" + entry.name;
    if (Status visited = entry.is_folder ? WalkFiles(path, visit) : visit(path); !visited) return visited;
  }
  return {};
}

}  // namespace vpack
