#pragma once

// A ZIP archive read entry by entry in central-directory order: stored and
// deflated entries, plain or encrypted with WinZip AES (AE-1 and AE-2), ZIP64
// sizes and offsets included.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/archiver/archive_file.h"
#include "common/archiver/central_directory.h"
#include "common/archiver/entry_content.h"
#include "errors/error.h"

namespace archiver {

enum class EntryType { kFile, kFolder };

struct ZipEntry {
  // The name's bytes as stored (UTF-8 where the archive says so). A
  // symbolic link is an ordinary file here, whose content is the link's text.
  std::string name;
  EntryType type = EntryType::kFile;
};

class ZipReader {
 public:
  // Opens the archive and reads its central directory. `password` is used for
  // encrypted entries only.
  // Two records whose entries share bytes fail with ErrOverlappingEntries,
  // here when the central directory shows it, or in Next() when the local
  // header does.
  static Result<ZipReader> Open(const std::string& path, std::string password);

  // The central directory's records, in the order Next() opens them.
  const std::vector<CentralRecord>& records() const { return records_; }

  // Opens the next entry, or gives nullopt after the last one. Everything that
  // can be judged before content is read is judged here: an entry encrypted
  // other than with WinZip AES fails with ErrDecryption, one neither stored
  // nor deflated with ErrAlgorithm, an encrypted file whose password verifier
  // does not match with ErrInvalidPassword; a local header that is missing
  // with ErrFormat.
  Result<std::optional<ZipEntry>> Next();
  // Reads the current file's content into `buffer`; 0 at its end. The read
  // that reaches the end checks the authentication code or the CRC.
  Result<std::size_t> Read(std::span<char> buffer);

 private:
  ZipReader(ArchiveFile file, std::string password, std::vector<CentralRecord> records,
            std::vector<std::uint64_t> entry_ends);
  // Sets up the content of file entry `index`, whose data starts at `data_offset`.
  Status OpenContent(std::size_t index, const EntryCoding& coding, std::uint64_t data_offset);

  // Behind a pointer so that the entry content's reference stays valid when
  // the reader moves.
  std::unique_ptr<ArchiveFile> file_;
  std::string password_;
  std::vector<CentralRecord> records_;
  // Where each entry's local header and data must end (EntryEnds).
  std::vector<std::uint64_t> entry_ends_;
  std::size_t next_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::optional<EntryContent> content_;
};

}  // namespace archiver
