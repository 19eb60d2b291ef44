#pragma once

// The folder an archive is extracted into. Everything below it is created
// through descriptors relative to the folder, one path element at a time, and
// no element is ever a symbolic link: an entry cannot reach outside the folder
// through a link, whether one was there before or not. Given a write gate,
// every folder or file created and every block written passes through it, so
// that closing the gate stops the extraction (ErrExtractionStopped).

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/archiver/file_descriptor.h"
#include "commons/fsutil/write_gate.h"
#include "errors/error.h"

namespace archiver {

// A file being written below the output folder.
class OutputFile {
 public:
  Status Write(std::span<const char> data);
  // Closes the file; a failed close is an error (data may not have reached disk).
  Status Close();
  // Closes and removes the file: an entry that failed midway leaves nothing behind.
  void Discard();

 private:
  friend class OutputFolder;
  OutputFile(std::shared_ptr<const FileDescriptor> parent, FileDescriptor file, std::string name,
             std::string display_path, const fsutil::WriteGate* gate)
      : parent_(std::move(parent)), file_(std::move(file)), name_(std::move(name)),
        display_path_(std::move(display_path)), gate_(gate) {}

  std::shared_ptr<const FileDescriptor> parent_;
  FileDescriptor file_;
  std::string name_;          // the file's name inside parent_
  std::string display_path_;  // for error messages
  const fsutil::WriteGate* gate_;  // null: none
};

class OutputFolder {
 public:
  // Creates `path` with every missing parent (mode 0755) and opens it.
  // `gate`, if given, must outlive the folder and its files.
  static Result<OutputFolder> Create(std::string path, const fsutil::WriteGate* gate = nullptr);

  // `relative` is a cleaned path inside the folder (see PathInsideFolder).
  // Creates that folder with every missing parent (mode 0755).
  Status MakeFolders(std::string_view relative) const;
  // Creates the file, or truncates an existing one (mode 0666), after creating
  // its missing parent folders. The folder opened last for a file is kept
  // open for the next file in it: an archive lists a folder's files together.
  Result<OutputFile> CreateFile(std::string_view relative);

 private:
  OutputFolder(std::string path, FileDescriptor root, const fsutil::WriteGate* gate)
      : path_(std::move(path)), root_(std::move(root)), gate_(gate) {}
  // Opens (creating where missing) each folder of `relative` below the root
  // and returns the last one.
  Result<FileDescriptor> OpenFolders(std::string_view relative) const;
  std::string DisplayPath(std::string_view relative) const;

  std::string path_;
  FileDescriptor root_;
  const fsutil::WriteGate* gate_;  // null: none
  // The parent folder of the file created last, and its path relative to
  // the root. Nothing an extraction does removes or replaces a folder, so
  // the descriptor still names the folder at that path.
  std::string last_parent_path_;
  std::shared_ptr<const FileDescriptor> last_parent_;
};

}  // namespace archiver
