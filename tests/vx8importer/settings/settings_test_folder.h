#pragma once

// A private temporary folder for one test's backup files, removed with
// everything in it when the test ends.

#include <string>
#include <string_view>

namespace settingstest {

class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` to `name` in the folder, byte for byte; returns its path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

}  // namespace settingstest
