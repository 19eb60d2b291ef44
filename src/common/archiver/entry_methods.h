#pragma once

// The encryption and compression of every ZIP entry, read from the archive's
// own headers before libarchive opens an entry. libarchive decrypts the old
// ZIP encryption (whose one-byte password check lets about one wrong password
// in 256 through) and decompresses bzip2, LZMA and others; the extraction
// accepts only stored or deflated entries, encrypted with WinZip AES or not at
// all, and refuses any other before anything of it is written.

#include <cstdint>
#include <string>
#include <vector>

#include "errors/error.h"

namespace archiver {

struct EntryMethod {
  std::string name;  // the name's bytes as the central directory holds them
  // Success, or ErrDecryption / ErrAlgorithm: what the entry's central
  // record and its local header together say about it (ErrFormat when the
  // local header is missing).
  Status accepted;
};

// One record per central-directory entry, in the order of their local headers
// (the order in which the seekable reader returns the entries). A central
// directory that cannot be read fails with ErrFormat.
Result<std::vector<EntryMethod>> ReadEntryMethods(int fd);

}  // namespace archiver
