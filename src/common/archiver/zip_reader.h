#pragma once

// A ZIP archive read entry by entry through libarchive's seekable reader
// (which reads the central directory and supports WinZip AES entries), with
// libarchive's failures turned into this package's named errors.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/archiver/entry_methods.h"
#include "common/archiver/file_descriptor.h"
#include "errors/error.h"

struct archive;

namespace archiver {

enum class EntryType { kFile, kFolder, kSymlink };

struct ZipEntry {
  std::string name;  // as stored in the archive, UTF-8 where the archive says so
  EntryType type = EntryType::kFile;
  std::string link_target;  // for kSymlink: the link's text, which is the entry's content
};

class ZipReader {
 public:
  // Opens the archive and reads its central directory. `password` is used for
  // encrypted entries only.
  static Result<ZipReader> Open(const std::string& path, const std::string& password);

  // The next entry, or nullopt after the last one. An entry encrypted other
  // than with WinZip AES fails with ErrDecryption, one neither stored nor
  // deflated with ErrAlgorithm, before any of its content is read.
  Result<std::optional<ZipEntry>> Next();
  // Reads the current entry's content into `buffer`; 0 at its end. The first
  // read of an encrypted entry checks the password; the read that reaches the
  // end checks the authentication code or the CRC.
  Result<std::size_t> Read(std::span<char> buffer);

 private:
  struct ArchiveFree {
    void operator()(struct archive* a) const;
  };
  ZipReader(FileDescriptor file, std::unique_ptr<struct archive, ArchiveFree> archive,
            std::vector<EntryMethod> methods)
      : file_(std::move(file)), archive_(std::move(archive)), methods_(std::move(methods)) {}

  // The method record of the entry libarchive just returned.
  Result<const EntryMethod*> MethodOf(const std::string& name);

  // Declared first so that it is closed after the archive that reads it.
  FileDescriptor file_;
  std::unique_ptr<struct archive, ArchiveFree> archive_;
  std::vector<EntryMethod> methods_;
  std::size_t next_method_ = 0;
};

}  // namespace archiver
