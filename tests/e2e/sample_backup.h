#pragma once

// The sample backup of samples/ as a case needs it: a copy of the source
// folder (optionally with a variant laid over it) that the case may change,
// written into an archive whole or with one of its two entries left out.

#include <filesystem>
#include <string>

#include "errors/error.h"

namespace e2e {

// The sample's archive password, from samples/backup/PASSWORD.
Result<std::string> SamplePassword();

enum class ArchiveLayout {
  kComplete,            // "metadata.yml" and "jzt.zip"
  kWithoutMetadata,     // "jzt.zip" only
  kWithoutDataArchive,  // "metadata.yml" only
};

class SampleSource {
 public:
  // Copies samples/backup (metadata.yml and jzt/) to `folder`, then the
  // variant folder under samples/variants/, when named, over it.
  static Result<SampleSource> Stage(const std::filesystem::path& folder, const std::string& variant = "");

  const std::filesystem::path& folder() const { return folder_; }
  // Replaces one file below the folder, e.g. "metadata.yml".
  Status Replace(const std::string& relative_path, const std::string& content) const;
  Status WriteArchive(const std::filesystem::path& output, const std::string& password,
                      ArchiveLayout layout = ArchiveLayout::kComplete) const;

 private:
  explicit SampleSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

}  // namespace e2e
