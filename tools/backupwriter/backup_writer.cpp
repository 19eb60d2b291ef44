#include "backup_writer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "aes_zip_writer.h"
#include "common/archiver/file_descriptor.h"

namespace backupwriter {
namespace {

namespace fs = std::filesystem;

errors::Error FileSystemError(std::string_view operation, const fs::path& path, int errnum) {
  return errors::Error(fmt::format("{} {}: {}", operation, path.string(), std::strerror(errnum)));
}

Result<struct stat> Stat(const fs::path& path, bool follow_links) {
  struct stat info {};
  const int status = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (status != 0) return Fail(FileSystemError("stat", path, errno));
  return info;
}

// The names in `folder`, sorted, so that the same tree gives the same archive.
Result<std::vector<std::string>> SortedNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  if (error) return Fail(fmt::format("list {}: {}", folder.string(), error.message()));
  std::sort(names.begin(), names.end());
  return names;
}

// Adds what `folder` holds below the entry name prefix `prefix` ("" or "data/").
Status AddTree(AesZipWriter& zip, const fs::path& folder, const std::string& prefix) {
  auto names = SortedNames(folder);
  if (!names) return Fail(names.error());
  for (const std::string& name : *names) {
    const fs::path path = folder / name;
    auto info = Stat(path, false);
    if (!info) return Fail(info.error());
    if (S_ISDIR(info->st_mode)) {
      const std::string entry = prefix + name + "/";
      if (auto added = zip.AddFolder(entry, info->st_mtime); !added) return added;
      if (auto added = AddTree(zip, path, entry); !added) return added;
    } else if (S_ISREG(info->st_mode)) {
      if (auto added = zip.AddFile(prefix + name, path, Compression::kDeflate); !added) return added;
    } else {
      return Fail(fmt::format("{}: only folders and regular files can be archived (links and special files can't)",
                              path.string()));
    }
  }
  return {};
}

Status WriteArchive(int fd, const fs::path& source, const std::string& password) {
  auto outer = AesZipWriter::ToFile(fd, password);
  if (!outer) return Fail(outer.error());
  if (auto added = (*outer)->AddFile("metadata.yml", source / "metadata.yml", Compression::kDeflate); !added) {
    return added;
  }
  auto jzt = Stat(source / "jzt", true);
  if (!jzt) return Fail(jzt.error());
  // The nested archive is encrypted already: deflating it again gains nothing.
  if (auto begun = (*outer)->BeginEntry("jzt.zip", jzt->st_mtime, Compression::kStore); !begun) return begun;
  auto inner = AesZipWriter::IntoEntry(**outer, password);
  if (!inner) return Fail(inner.error());
  if (auto added = AddTree(**inner, source / "jzt", ""); !added) return added;
  if (auto closed = (*inner)->Close(); !closed) return closed;
  return (*outer)->Close();
}

Status CheckLayout(const fs::path& source) {
  auto metadata = Stat(source / "metadata.yml", true);
  if (!metadata) return Fail(metadata.error());
  if (!S_ISREG(metadata->st_mode)) {
    return Fail(fmt::format("{}: not a regular file", (source / "metadata.yml").string()));
  }
  auto jzt = Stat(source / "jzt", true);
  if (!jzt) return Fail(jzt.error());
  if (!S_ISDIR(jzt->st_mode)) return Fail(fmt::format("{}: not a folder", (source / "jzt").string()));
  return {};
}

}  // namespace

Status WriteBackup(const fs::path& source, const fs::path& output, const std::string& password) {
  if (auto layout = CheckLayout(source); !layout) return layout;

  std::string temporary = output.string() + ".partial-XXXXXX";
  archiver::FileDescriptor file(::mkstemp(temporary.data()));
  if (!file.valid()) return Fail(FileSystemError("create", temporary, errno));
  Status written = WriteArchive(file.get(), source, password);
  if (written && ::fsync(file.get()) != 0) written = Fail(FileSystemError("sync", temporary, errno));
  if (const int errnum = file.Close(); written && errnum != 0) {
    written = Fail(FileSystemError("close", temporary, errnum));
  }
  if (written && ::rename(temporary.c_str(), output.c_str()) != 0) {
    written = Fail(FileSystemError("rename " + temporary + " to", output, errno));
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace backupwriter
