#include "vx8importer/settings/settings_files.h"

#include <utility>

#include "commons/pathutil/path.h"

namespace vx8importer {

SettingsFiles::SettingsFiles(std::string data_path)
    : data_path_(std::move(data_path)),
      settings_path_(pathutil::JoinPath({data_path_, "settings.json"})),
      certificates_path_(pathutil::JoinPath({data_path_, "certificate.json"})) {}

const Result<std::string>& SettingsFiles::LineWith(std::string_view marker) {
  if (const auto found = lines_.find(marker); found != lines_.end()) return found->second;
  return lines_.emplace(std::string(marker), FindFirstLineContaining(settings_path_, marker))
      .first->second;
}

const Result<VX8Certificate>& SettingsFiles::Certificate(std::string_view id) {
  if (const auto found = certificates_.find(id); found != certificates_.end()) return found->second;
  return certificates_.emplace(std::string(id), LoadVX8Certificates(certificates_path_, id)).first->second;
}

}  // namespace vx8importer
