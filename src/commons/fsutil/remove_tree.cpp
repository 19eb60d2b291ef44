#include "commons/fsutil/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "commons/fsutil/file_descriptor.h"
#include "commons/fsutil/system_error.h"

namespace fsutil {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// How often one folder may be found not empty after it was emptied: only a
// writer that never stops gets that far.
constexpr int kRefillLimit = 1000;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

// One folder the walk went down into: its name in its parent, and who the
// parent is.
struct Level {
  std::string name;
  Identity parent;
};

std::string PathOf(const std::string& root, const std::vector<Level>& levels, const std::string& last = "") {
  std::string path = root;
  for (const Level& level : levels) path += "/" + level.name;
  if (!last.empty()) path += "/" + last;
  return path;
}

// Removes every entry of the folder `fd` that is not a folder and names
// those that are.
Result<std::vector<std::string>> EmptyOfFiles(int fd, const std::string& path) {
  FileDescriptor listing(::dup(fd));
  if (!listing.valid()) return Fail(SystemError("remove", path, errno));
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing.get()), ::closedir);
  if (!folder) return Fail(SystemError("remove", path, errno));
  static_cast<void>(listing.Release());
  ::rewinddir(folder.get());
  std::vector<std::string> subfolders;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) return Fail(SystemError("remove", path, errno));
      return subfolders;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      is_folder = ::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    }
    if (is_folder) {
      subfolders.push_back(name);
      continue;
    }
    if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return Fail(SystemError("remove", path + "/" + name, errno));
    }
  }
}

// A folder of the tree that its owner may not change or enter is made so:
// it is about to be removed.
void MakeRemovable(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && (status.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(fd, status.st_mode | S_IRWXU);
}

}  // namespace

Status RemoveTree(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return Fail(SystemError("remove", path, errno));
  }
  if (!S_ISDIR(status.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(SystemError("remove", path, errno));
    return {};
  }

  FileDescriptor current(::open(path.c_str(), kFolderFlags));
  if (!current.valid()) {
    if (errno == ENOENT) return {};
    return Fail(SystemError("remove", path, errno));
  }
  std::vector<Level> levels;  // below `path`, down to `current`
  // For `path` and each level: the subfolders listed and not gone into yet.
  // Each folder is listed once, so a wide one is not read again per
  // subfolder; it is listed again only when found not empty at its removal.
  std::vector<std::vector<std::string>> pending(1);
  bool listed = false;  // whether `current` was
  int refills = 0;
  for (;;) {
    if (!listed) {
      MakeRemovable(current.get());
      auto subfolders = EmptyOfFiles(current.get(), PathOf(path, levels));
      if (!subfolders) return Fail(subfolders.error());
      pending.back() = std::move(*subfolders);
      listed = true;
    }

    if (!pending.back().empty()) {
      std::string name = std::move(pending.back().back());
      pending.back().pop_back();
      FileDescriptor child(::openat(current.get(), name.c_str(), kFolderFlags));
      if (!child.valid()) {
        if (errno == ENOENT) continue;  // gone meanwhile
        if (errno != EACCES) return Fail(SystemError("remove", PathOf(path, levels, name), errno));
        // Not searchable: made so through the parent, then entered.
        if (::fchmodat(current.get(), name.c_str(), S_IRWXU, 0) != 0) {
          return Fail(SystemError("remove", PathOf(path, levels, name), errno));
        }
        pending.back().push_back(std::move(name));
        continue;
      }
      const auto parent = IdentityOf(current.get());
      if (!parent) return Fail(SystemError("remove", PathOf(path, levels), errno));
      levels.push_back({std::move(name), *parent});
      pending.emplace_back();
      listed = false;
      current = std::move(child);
      continue;
    }

    // `current` holds no more entries, unless some were written meanwhile.
    if (levels.empty()) {
      current.Close();
      if (::rmdir(path.c_str()) == 0 || errno == ENOENT) return {};
      if (errno != ENOTEMPTY || ++refills > kRefillLimit) return Fail(SystemError("remove", path, errno));
      current = FileDescriptor(::open(path.c_str(), kFolderFlags));
      if (!current.valid()) return Fail(SystemError("remove", path, errno));
      listed = false;
      continue;
    }
    const std::string here = PathOf(path, levels);
    FileDescriptor parent(::openat(current.get(), "..", kFolderFlags));
    if (!parent.valid()) return Fail(SystemError("remove", here, errno));
    if (IdentityOf(parent.get()) != levels.back().parent) {
      return Fail(errors::Error("remove " + here + ": the folder was moved during its removal"));
    }
    current = std::move(parent);
    Level left = std::move(levels.back());
    levels.pop_back();
    pending.pop_back();
    if (::unlinkat(current.get(), left.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      // Written into meanwhile: the walk goes down into it again.
      if (errno != ENOTEMPTY || ++refills > kRefillLimit) return Fail(SystemError("remove", here, errno));
      pending.back().push_back(std::move(left.name));
    }
  }
}

}  // namespace fsutil
