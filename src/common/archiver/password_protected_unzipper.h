#pragma once

// Extracts a ZIP archive whose entries may be encrypted (WinZip AES), all with
// one password, into a folder.

#include <string>
#include <string_view>

#include "common/archiver/errors.h"
#include "commons/fsutil/write_gate.h"
#include "errors/error.h"

namespace archiver {

class PasswordProtectedUnzipper;

// No real backup nests its files this deep; a deeper entry is refused before
// anything is written for it, so that no extracted tree is deeper than this.
inline constexpr std::size_t kMaxFolderDepth = 128;

// Fails with ErrPasswordEmpty for a blank password; any other password, white
// space included, is used as given. With a write gate (which must outlive the
// unzipper), every change to the output folder passes through it, and an
// extraction that finds it closed ends with ErrExtractionStopped.
Result<PasswordProtectedUnzipper> NewPasswordProtectedUnzipper(std::string password,
                                                               const fsutil::WriteGate* gate = nullptr);

class PasswordProtectedUnzipper {
 public:
  // Extracts every entry of `source_zip_file`, in archive order, below
  // `out_folder`, creating it (and missing parents) first.
  //
  // Before any entry is extracted, the whole archive is judged from its central
  // directory (extraction_checks.h, entry_layout.h): entries that share bytes
  // fail with ErrOverlappingEntries, two that land on one path with
  // ErrDuplicateEntry, and declared sizes beyond the disk's free space with
  // ErrNotEnoughSpace.
  //
  // Fails at the first problem; entries already extracted stay. An entry that
  // fails leaves nothing of itself behind: a wrong password is found before
  // anything is created for the entry, and a file whose content fails midway
  // (authentication code, CRC, disk) is removed. The zip reader's errors
  // (ErrInvalidPassword, ErrAuthentication, ...) are returned unchanged, or
  // wrapped as "open zip reader <source>: ..." when the archive cannot be
  // opened at all. An entry whose name leaves the folder fails with
  // ErrEntryOutsideFolder, one below more than kMaxFolderDepth folders with
  // ErrEntryTooDeep, before anything is written for it. A symbolic-link
  // entry becomes a regular file holding the link's text: no link is ever
  // created or followed below the output folder.
  Status Unzip(std::string_view source_zip_file, std::string_view out_folder) const;

 private:
  friend Result<PasswordProtectedUnzipper> NewPasswordProtectedUnzipper(std::string password,
                                                                        const fsutil::WriteGate* gate);
  PasswordProtectedUnzipper(std::string password, const fsutil::WriteGate* gate)
      : password_(std::move(password)), gate_(gate) {}

  std::string password_;
  const fsutil::WriteGate* gate_;  // null: none
};

}  // namespace archiver
