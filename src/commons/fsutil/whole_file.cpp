/*
 * Reads a file in blocks of up to 4096 bytes until fread returns 0; the owning pointer closes the
 * stream.
 */
#include "commons/fsutil/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "commons/fsutil/system_error.h"

namespace fsutil {

Result<std::string> ReadWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return Fail(SystemError("open", path, errno));
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
  // fread returns 0 at the end and on failure alike, so ferror has to decide.
  if (std::ferror(file.get())) return Fail(SystemError("read", path, errno));
  return text;
}

}  // namespace fsutil
