/*
 * Checks the source folder, builds the archive in a temporary file and moves it to its final name.
 * The outer ZIP gets metadata.yml first; then the inner ZIP is streamed straight into the outer's
 * "jzt.zip" entry while the folder tree is walked recursively. The first error stops the writing
 * and is carried as a Status to the end of WriteBackup, where the temporary file is removed.
 */
#include "backup_writer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "aes_zip_writer.h"
#include "common/archiver/file_descriptor.h"
#include "commons/fsutil/folder.h"
#include "commons/fsutil/system_error.h"

namespace backupwriter {
namespace {

namespace fs = std::filesystem;

// The two fixed names, metadata.yml and jzt, are looked up with links followed, so they may be
// links themselves. Entries below jzt are not followed, which is how AddTree recognises a link and
// refuses it.
Result<struct stat> Stat(const fs::path& path, bool follow_links) {
  struct stat info {};
  const int status = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (status != 0) return Fail(fsutil::SystemError("stat", path.string(), errno));
  return info;
}

// Adds what `folder` holds below the entry name prefix `prefix` ("" or "data/").
Status AddTree(AesZipWriter& zip, const fs::path& folder, const std::string& prefix) {
  // In name order, so that the same tree gives the same archive.
  auto entries = fsutil::ListFolder(folder.string());
  if (!entries) return Fail(entries.error());
  for (const fsutil::FolderEntry& listed : *entries) {
    const std::string& name = listed.name;
    const fs::path path = folder / name;
    auto info = Stat(path, false);
    if (!info) return Fail(info.error());
    if (S_ISDIR(info->st_mode)) {
      // The entry name becomes the prefix one level down: "data" under "" gives "data/", and a
      // file in it gives "data/settings.json". An empty folder keeps its entry, as it is added
      // before its content is listed.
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
  // From here until the inner Close, the outer writer must not start another entry. Being declared
  // after outer, inner is also destroyed first, which matters on an early return because freeing
  // it can still write into outer.
  auto inner = AesZipWriter::IntoEntry(**outer, password);
  if (!inner) return Fail(inner.error());
  if (auto added = AddTree(**inner, source / "jzt", ""); !added) return added;
  // The inner archive's central directory is the last part of the "jzt.zip" content, so it has to
  // be written before the outer archive is finished.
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
  // Runs before a file is created, so a wrong source folder leaves nothing behind next to the
  // output.
  if (auto layout = CheckLayout(source); !layout) return layout;

  // Staying in the output's folder keeps the rename within one file system. For "b.zip" the
  // template is "b.zip.partial-XXXXXX".
  std::string temporary = output.string() + ".partial-XXXXXX";
  // mkstemp replaces the six X in the string itself, so the calls and messages below use the real
  // name.
  archiver::FileDescriptor file(::mkstemp(temporary.data()));
  if (!file.valid()) return Fail(fsutil::SystemError("create", temporary, errno));
  Status written = WriteArchive(file.get(), source, password);
  // Synced before the rename, so that after a crash the final name does not stand for content that
  // had not reached the disk.
  if (written && ::fsync(file.get()) != 0) written = Fail(fsutil::SystemError("sync", temporary, errno));
  // The file is closed even after a failure, but an error from closing is reported only if nothing
  // went wrong earlier.
  if (const int errnum = file.Close(); written && errnum != 0) {
    written = Fail(fsutil::SystemError("close", temporary, errnum));
  }
  if (written && ::rename(temporary.c_str(), output.c_str()) != 0) {
    written = Fail(fsutil::SystemError("rename " + temporary + " to", output.string(), errno));
  }
  // The one clean-up point for all failures since the file was created, a failed rename included.
  // After success the temporary name no longer exists.
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace backupwriter
