#include "common/archiver/password_protected_unzipper.h"

#include <memory>
#include <span>

#include <fmt/format.h>

#include "common/archiver/entry_path.h"
#include "common/archiver/extraction_checks.h"
#include "common/archiver/output_folder.h"
#include "common/archiver/zip_reader.h"
#include "commons/strutil/blank.h"

namespace archiver {
namespace {

// Content moves from the archive to disk in blocks of this size; no entry is
// ever held whole in memory.
constexpr std::size_t kCopyBlockSize = 1024 * 1024;

// Writes `first_block` and then the rest of the current entry into `file`.
Status CopyContent(ZipReader& reader, OutputFile& file, std::span<const char> first_block,
                   std::span<char> buffer) {
  for (std::span<const char> block = first_block; !block.empty();) {
    if (auto written = file.Write(block); !written) return written;
    auto count = reader.Read(buffer);
    if (!count) return Fail(count.error());
    block = std::span<const char>(buffer.data(), *count);
  }
  return {};
}

Status ExtractEntry(ZipReader& reader, const ZipEntry& entry, const OutputFolder& folder,
                    std::span<char> buffer) {
  // Opening the entry: the first read checks an encrypted entry's password,
  // so a wrong password is found before anything exists for the entry.
  std::span<const char> first_block;
  if (entry.type == EntryType::kFile) {
    auto count = reader.Read(buffer);
    if (!count) return Fail(count.error());
    first_block = std::span<const char>(buffer.data(), *count);
  }

  const auto relative = PathInsideFolder(entry.name);
  const bool names_the_folder_itself = relative && *relative == ".";
  if (!relative || (names_the_folder_itself && entry.type != EntryType::kFolder)) {
    return FailWrap(fmt::format("extract entry {}", QuoteName(entry.name)), ErrEntryOutsideFolder);
  }
  if (entry.type == EntryType::kFolder) return folder.MakeFolders(*relative);

  auto file = folder.CreateFile(*relative);
  if (!file) return Fail(file.error());
  if (auto copied = CopyContent(reader, *file, first_block, buffer); !copied) {
    file->Discard();
    return copied;
  }
  return file->Close();
}

}  // namespace

Result<PasswordProtectedUnzipper> NewPasswordProtectedUnzipper(std::string password) {
  if (strutil::IsBlank(password)) return Fail(ErrPasswordEmpty);
  return PasswordProtectedUnzipper(std::move(password));
}

Status PasswordProtectedUnzipper::Unzip(std::string_view source_zip_file, std::string_view out_folder) const {
  if (strutil::IsBlank(source_zip_file)) return Fail(ErrSourceZipFileEmpty);
  if (strutil::IsBlank(out_folder)) return Fail(ErrOutFolderEmpty);

  auto folder = OutputFolder::Create(std::string(out_folder));
  if (!folder) return FailWrap(fmt::format("create output folder {}", out_folder), folder.error());
  auto reader = ZipReader::Open(std::string(source_zip_file), password_);
  if (!reader) return FailWrap(fmt::format("open zip reader {}", source_zip_file), reader.error());
  if (auto distinct = CheckEntriesDistinct(reader->records()); !distinct) return distinct;
  if (auto room = CheckRoomToExtract(reader->records(), source_zip_file, out_folder); !room) return room;

  const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBlockSize);
  for (;;) {
    auto entry = reader->Next();
    if (!entry) return Fail(entry.error());
    if (!*entry) return {};
    if (auto extracted = ExtractEntry(*reader, **entry, *folder, {buffer.get(), kCopyBlockSize}); !extracted) {
      return extracted;
    }
  }
}

}  // namespace archiver
