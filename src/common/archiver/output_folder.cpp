/*
 * Turns cleaned relative paths into folders and files by walking open descriptors with mkdirat and
 * openat; only the output folder's own path is resolved by its full name. Create opens that root.
 * MakeFolders and CreateFile both descend from it through OpenFolders, and CreateFile shares the
 * open parent with the OutputFile it returns, which can therefore still unlink its file after the
 * folder has moved on to another parent. System failures carry the call, the path and errno.
 */
#include "common/archiver/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/archiver/errors.h"
#include "commons/fsutil/system_error.h"
#include "commons/pathutil/path.h"

namespace archiver {
namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0666;

// mkdir -p for the caller's own path, which may legitimately pass through links.
Status MakeAllFolders(const std::string& path) {
  // The search starts at 1 so that the leading slash of an absolute path gives no empty prefix:
  // "/a/b" yields "/a", then the whole path once find returns npos.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    // EEXIST also comes back when a regular file is in the way; the next mkdir, or Create's open
    // with O_DIRECTORY, then reports it.
    if (::mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      return Fail(fsutil::SystemError("mkdir", prefix, errno));
    }
    if (end == std::string::npos) return {};
  }
}

using OptionalPass = std::optional<fsutil::WriteGate::Pass>;

// Held for one change below the folder: nothing without a gate, and
// ErrExtractionStopped once the gate is closed.
Result<OptionalPass> Enter(const fsutil::WriteGate* gate) {
  // A successful Result around an empty pass: callers test only the Result, so having no gate
  // counts as being let through.
  if (gate == nullptr) return OptionalPass();
  OptionalPass pass = gate->Enter();
  if (!pass) return Fail(ErrExtractionStopped);
  return pass;
}

}  // namespace

Result<OutputFolder> OutputFolder::Create(std::string path, const fsutil::WriteGate* gate) {
  auto pass = Enter(gate);
  if (!pass) return Fail(pass.error());
  FileDescriptor root(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) {
    if (errno != ENOENT) return Fail(fsutil::SystemError("open", path, errno));
    if (auto made = MakeAllFolders(path); !made) return Fail(made.error());
    root = FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return Fail(fsutil::SystemError("open", path, errno));
  }
  return OutputFolder(std::move(path), std::move(root), gate);
}

std::string OutputFolder::DisplayPath(std::string_view relative) const {
  return pathutil::JoinPath({path_, relative});
}

Result<FileDescriptor> OutputFolder::OpenFolders(std::string_view relative) const {
  auto pass = Enter(gate_);
  if (!pass) return Fail(pass.error());
  // The walk gives its descriptor away at the end, so it starts from a duplicate and root_ stays
  // with the folder.
  FileDescriptor current(::dup(root_.get()));
  if (!current.valid()) return Fail(fsutil::SystemError("dup", path_, errno));
  if (relative == ".") return current;
  // For "a/b" the elements are [0,1) and [2,3); start then becomes 4, past the size of 3, and the
  // loop ends.
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string element(relative.substr(start, end - start));
    const std::string_view so_far = relative.substr(0, end);
    start = end + 1;
    if (::mkdirat(current.get(), element.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      return Fail(fsutil::SystemError("mkdir", DisplayPath(so_far), errno));
    }
    // O_NOFOLLOW: a link in place of a folder fails here instead of leading elsewhere.
    FileDescriptor next(::openat(current.get(), element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return Fail(fsutil::SystemError("open", DisplayPath(so_far), errno));
    current = std::move(next);
  }
  return current;
}

Status OutputFolder::MakeFolders(std::string_view relative) const {
  auto folder = OpenFolders(relative);
  if (!folder) return Fail(folder.error());
  return {};
}

Result<OutputFile> OutputFolder::CreateFile(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  const std::string_view parent_path = slash == std::string_view::npos ? "." : relative.substr(0, slash);
  std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
  // After "data/x", "data/y" reuses the open parent, while "data/sub/z" is walked from the root
  // again.
  if (!last_parent_ || last_parent_path_ != parent_path) {
    auto parent = OpenFolders(parent_path);
    if (!parent) return FailWrap("failed to create parent directories", parent.error());
    // Replaced only once the walk has succeeded, so a failed walk leaves the earlier descriptor
    // paired with its own path.
    last_parent_ = std::make_shared<const FileDescriptor>(std::move(*parent));
    last_parent_path_ = parent_path;
  }
  // OpenFolders' own pass ended with that call, so the two are not nested; a gate closed in
  // between leaves the parents made but no file.
  auto pass = Enter(gate_);
  if (!pass) return Fail(pass.error());
  // O_NOFOLLOW covers the last element too: an existing link there makes the open fail instead of
  // having its target truncated.
  FileDescriptor file(::openat(last_parent_->get(), name.c_str(),
                               O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!file.valid()) return Fail(fsutil::SystemError("open", DisplayPath(relative), errno));
  return OutputFile(last_parent_, std::move(file), std::move(name), DisplayPath(relative), gate_);
}

Status OutputFile::Write(std::span<const char> data) {
  auto pass = Enter(gate_);
  if (!pass) return Fail(pass.error());
  while (!data.empty()) {
    const ssize_t written = ::write(file_.get(), data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(fsutil::SystemError("write", display_path_, errno));
    }
    // A write may take only part of the data: if 100 KiB of 256 KiB went out, the loop goes on
    // with the remaining 156 KiB.
    data = data.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Status OutputFile::Close() {
  if (const int errnum = file_.Close(); errnum != 0) return Fail(fsutil::SystemError("close", display_path_, errnum));
  return {};
}

// Takes no pass, so a partly written file can be removed even when the closed gate was what made
// its write fail.
void OutputFile::Discard() {
  file_.Close();
  ::unlinkat(parent_->get(), name_.c_str(), 0);
}

}  // namespace archiver
