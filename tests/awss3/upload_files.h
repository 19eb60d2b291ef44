#pragma once

// Files for upload tests: bytes that differ from part to part, so parts
// stored out of order or twice would not read back equal, in a folder of the
// test's own that goes away with the object.

#include <cstddef>
#include <filesystem>
#include <string>

namespace s3test {

std::string RandomBytes(std::size_t size, unsigned seed);

// Writes `content` as the whole file at `path`; a failed write fails the test.
void Overwrite(const std::filesystem::path& path, const std::string& content);

class UploadFiles {
 public:
  UploadFiles();
  ~UploadFiles();
  UploadFiles(const UploadFiles&) = delete;
  UploadFiles& operator=(const UploadFiles&) = delete;

  // The file's times are set an hour back, as for a file written well before
  // its upload: a change the test makes later moves them even within one
  // tick of the file system's clock.
  std::filesystem::path Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace s3test
