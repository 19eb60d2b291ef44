#include "common/archiver/password_protected_unzipper.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/archiver/entry_path.h"
#include "common/archiver/extraction_checks.h"
#include "common/archiver/output_writer.h"
#include "common/archiver/zip_reader.h"
#include "commons/strutil/blank.h"

namespace archiver {
namespace {

// How many folders below the output folder the entry at the cleaned path
// `relative` needs: a folder entry is one of them.
std::size_t FolderDepth(std::string_view relative, EntryType type) {
  if (relative == ".") return 0;
  const auto separators = static_cast<std::size_t>(std::ranges::count(relative, '/'));
  return type == EntryType::kFolder ? separators + 1 : separators;
}

// Hands one entry over to `writer`: its folder, or its file and content a
// block at a time as the reader decodes it.
Status ExtractEntry(ZipReader& reader, const ZipEntry& entry, OutputWriter& writer) {
  // Opening the entry: the first read checks an encrypted entry's password,
  // so a wrong password is found before anything exists for the entry.
  std::size_t count = 0;
  if (entry.type == EntryType::kFile) {
    auto block = writer.NextBlock();
    if (!block) return Fail(block.error());
    auto read = reader.Read(*block);
    if (!read) return Fail(read.error());
    count = *read;
  }

  const auto relative = PathInsideFolder(entry.name);
  const bool names_the_folder_itself = relative && *relative == ".";
  if (!relative || (names_the_folder_itself && entry.type != EntryType::kFolder)) {
    return FailWrap(fmt::format("extract entry {}", QuoteName(entry.name)), ErrEntryOutsideFolder);
  }
  if (FolderDepth(*relative, entry.type) > kMaxFolderDepth) {
    return FailWrap(fmt::format("extract entry {}", QuoteName(entry.name)), ErrEntryTooDeep);
  }
  if (entry.type == EntryType::kFolder) {
    writer.MakeFolders(*relative);
    return {};
  }

  writer.CreateFile(*relative);
  while (count != 0) {
    writer.Write(count);
    auto block = writer.NextBlock();
    // The writer has failed: it removed the file itself.
    if (!block) return Fail(block.error());
    auto read = reader.Read(*block);
    if (!read) {
      writer.DiscardFile();
      return Fail(read.error());
    }
    count = *read;
  }
  writer.CloseFile();
  return {};
}

Status ExtractEntries(ZipReader& reader, OutputWriter& writer) {
  for (;;) {
    auto entry = reader.Next();
    if (!entry) return Fail(entry.error());
    if (!*entry) return {};
    if (auto extracted = ExtractEntry(reader, **entry, writer); !extracted) return extracted;
  }
}

}  // namespace

Result<PasswordProtectedUnzipper> NewPasswordProtectedUnzipper(std::string password,
                                                               const fsutil::WriteGate* gate) {
  if (strutil::IsBlank(password)) return Fail(ErrPasswordEmpty);
  return PasswordProtectedUnzipper(std::move(password), gate);
}

Status PasswordProtectedUnzipper::Unzip(std::string_view source_zip_file, std::string_view out_folder) const {
  if (strutil::IsBlank(source_zip_file)) return Fail(ErrSourceZipFileEmpty);
  if (strutil::IsBlank(out_folder)) return Fail(ErrOutFolderEmpty);

  auto folder = OutputFolder::Create(std::string(out_folder), gate_);
  if (!folder) return FailWrap(fmt::format("create output folder {}", out_folder), folder.error());
  auto reader = ZipReader::Open(std::string(source_zip_file), password_);
  if (!reader) return FailWrap(fmt::format("open zip reader {}", source_zip_file), reader.error());
  if (auto distinct = CheckEntriesDistinct(reader->records()); !distinct) return distinct;
  if (auto room = CheckRoomToExtract(reader->records(), source_zip_file, out_folder); !room) return room;

  OutputWriter writer(std::move(*folder));
  if (Status started = writer.Start(); !started) return started;
  const Status read = ExtractEntries(*reader, writer);
  // The writer's failure, if any, came first in archive order.
  if (Status written = writer.Finish(); !written) return written;
  return read;
}

}  // namespace archiver
