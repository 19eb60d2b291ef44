/*
 * Lists one folder by draining a directory stream into a vector and sorting at the end, because
 * readdir promises no order. The owning pointer closes the stream on each way out. A failure
 * midway returns the error alone and drops the entries gathered so far.
 */
#include "commons/fsutil/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "commons/fsutil/system_error.h"

namespace fsutil {

Result<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (!folder) return Fail(SystemError("open", path, errno));
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) return Fail(SystemError("readdir", path, errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // The file system does not say: ask, without following a link.
      struct stat status {};
      // If fstatat itself fails, the entry is still listed, as not a folder.
      is_folder = ::fstatat(::dirfd(folder.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(status.st_mode);
    }
    entries.push_back({std::string(name), is_folder});
  }
  std::ranges::sort(entries, {}, &FolderEntry::name);
  return entries;
}

}  // namespace fsutil
