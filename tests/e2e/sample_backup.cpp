/*
 * Stages a private copy of the sample backup and packs it into a password-protected archive. A
 * SampleSource comes from Stage, Replace may then edit its files, and WriteArchive packs whatever
 * the folder holds at that moment. A complete archive goes through the backup writer's own entry
 * point; a partial one is put together here from the same zip writer.
 */
#include "sample_backup.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "aes_zip_writer.h"
#include "backup_writer.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(VX8_SOURCE_DIR) / "samples";

Status Copy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // Both options matter for variants: `recursive` merges into a folder that already exists, and
  // without `overwrite_existing` a file present on both sides would be an error.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) return Fail(fmt::format("copy {} to {}: {}", from.string(), to.string(), error.message()));
  return {};
}

// The files below `root`, as archive entry names in name order.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), root).generic_string());
  }
  // Directory iteration has no fixed order; sorting gives the same entry order for the same files.
  std::sort(names.begin(), names.end());
  return names;
}

// What the backup writer writes, with one of the two entries left out.
Status WritePartialArchive(const fs::path& source, const fs::path& output, const std::string& password,
                           bool with_metadata, bool with_data_archive) {
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return Fail("create " + output.string());
  Status written = [&]() -> Status {
    // This runs inside a lambda so that each early return still reaches ::close, after the writers
    // have been destroyed.
    auto outer = backupwriter::AesZipWriter::ToFile(fd, password);
    if (!outer) return Fail(outer.error());
    if (with_metadata) {
      auto added = (*outer)->AddFile("metadata.yml", source / "metadata.yml", backupwriter::Compression::kDeflate);
      if (!added) return added;
    }
    if (with_data_archive) {
      // Stored, not deflated: the files inside the inner archive are compressed already.
      if (auto begun = (*outer)->BeginEntry("jzt.zip", 0, backupwriter::Compression::kStore); !begun) return begun;
      auto inner = backupwriter::AesZipWriter::IntoEntry(**outer, password);
      if (!inner) return Fail(inner.error());
      for (const std::string& name : FilesBelow(source / "jzt")) {
        auto added = (*inner)->AddFile(name, source / "jzt" / name, backupwriter::Compression::kDeflate);
        if (!added) return added;
      }
      // The inner archive lives inside an entry of the outer one, so it has to be finished before
      // the outer is closed.
      if (auto closed = (*inner)->Close(); !closed) return closed;
    }
    return (*outer)->Close();
  }();
  ::close(fd);
  return written;
}

}  // namespace

Result<std::string> SamplePassword() {
  std::ifstream in(kSamples / "backup" / "PASSWORD");
  std::string password;
  // A file that can't be opened fails here too, as getline then reads nothing. The line break is
  // not part of the password.
  if (!std::getline(in, password) || password.empty()) return Fail("samples/backup/PASSWORD holds no password");
  return password;
}

Result<SampleSource> SampleSource::Stage(const fs::path& folder, const std::string& variant) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Fail(fmt::format("create {}: {}", folder.string(), error.message()));
  for (const char* part : {"metadata.yml", "jzt"}) {
    // Files already in `folder` that the sample does not have stay there and would be packed as
    // well if below jzt.
    if (auto copied = Copy(kSamples / "backup" / part, folder / part); !copied) return Fail(copied.error());
  }
  if (!variant.empty()) {
    // Comes after the sample, so that where both have a file the variant's wins.
    if (auto copied = Copy(kSamples / "variants" / variant, folder); !copied) return Fail(copied.error());
  }
  return SampleSource(folder);
}

Status SampleSource::Replace(const std::string& relative_path, const std::string& content) const {
  std::ofstream out(folder_ / relative_path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing before the check flushes the buffer, so a write that fails only then is still
  // reported.
  out.close();
  if (!out) return Fail("write " + (folder_ / relative_path).string());
  return {};
}

Status SampleSource::WriteArchive(const fs::path& output, const std::string& password, ArchiveLayout layout) const {
  switch (layout) {
    case ArchiveLayout::kComplete:
      return backupwriter::WriteBackup(folder_, output, password);
    case ArchiveLayout::kWithoutMetadata:
      return WritePartialArchive(folder_, output, password, false, true);
    case ArchiveLayout::kWithoutDataArchive:
      return WritePartialArchive(folder_, output, password, true, false);
  }
  // Reached only by a value outside the enumerators.
  return Fail("unknown archive layout");
}

}  // namespace e2e
