/*
 * Makes a uniquely named folder and deletes it with its contents on destruction.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace testsupport {

Result<std::unique_ptr<ScratchDir>> ScratchDir::Create(const std::string& purpose) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vx8-" +
                        purpose + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy; `pattern`
  // stays intact for the error.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    return Fail("create a folder like " + pattern + ": " + std::strerror(errno));
  }
  return std::unique_ptr<ScratchDir>(new ScratchDir(name.data()));
}

ScratchDir::~ScratchDir() {
  // Taking an error code keeps remove_all from throwing filesystem errors out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
