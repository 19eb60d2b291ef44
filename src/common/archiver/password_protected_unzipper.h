#pragma once

// Extracts a ZIP archive whose entries may be encrypted (WinZip AES), all with
// one password, into a folder.

#include <string>
#include <string_view>

#include "common/archiver/errors.h"
#include "errors/error.h"

namespace archiver {

class PasswordProtectedUnzipper;

// Fails with ErrPasswordEmpty for a blank password; any other password, white
// space included, is used as given.
Result<PasswordProtectedUnzipper> NewPasswordProtectedUnzipper(std::string password);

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
  // ErrEntryOutsideFolder before anything is written for it. A symbolic-link
  // entry becomes a regular file holding the link's text: no link is ever
  // created or followed below the output folder.
  Status Unzip(std::string_view source_zip_file, std::string_view out_folder) const;

 private:
  friend Result<PasswordProtectedUnzipper> NewPasswordProtectedUnzipper(std::string password);
  explicit PasswordProtectedUnzipper(std::string password) : password_(std::move(password)) {}

  std::string password_;
};

}  // namespace archiver
