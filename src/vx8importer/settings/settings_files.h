#pragma once

// The backup's settings files as the settings importers read them: each
// record kind of "settings.json" and each certificate of "certificate.json"
// is looked up once (vx8_settings_loaders.h), and what that lookup gave, the
// line or the certificate or the failure met, serves every later reading.
// A run checks every settings record before its first write and then writes
// what that check read: the steps of one run share one SettingsFiles, and
// the files are not read again. One thread at a time.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/backuprecord/reader.h"
#include "errors/error.h"
#include "vx8importer/settings/vx8_settings_loaders.h"
#include "vx8importer/settings/vx8_settings_records.h"

namespace vx8importer {

class SettingsFiles {
 public:
  // `data_path` is the backup's data folder.
  explicit SettingsFiles(std::string data_path);

  const std::string& data_path() const { return data_path_; }
  const std::string& settings_path() const { return settings_path_; }
  const std::string& certificates_path() const { return certificates_path_; }

  // The records of "settings.json", as the loaders of the same names read
  // them.
  Result<VX8RegcodeSettings> RegcodeSettings() { return FirstRecordWithMarker<VX8RegcodeSettings>(kSettingsMarker); }
  Result<VX8SMTPSettings> SMTPSettings() { return FirstRecordWithMarker<VX8SMTPSettings>(kServerSettingsMarker); }
  Result<VX8ServerSettings> ServerSettings() {
    return FirstRecordWithMarker<VX8ServerSettings>(kServerSettingsMarker);
  }

  // The first certificate of "certificate.json" whose `id` equals `id`.
  const Result<VX8Certificate>& Certificate(std::string_view id);

 private:
  template <backuprecord::Record R>
  Result<R> FirstRecordWithMarker(std::string_view marker) {
    const Result<std::string>& line = LineWith(marker);
    if (!line) return Fail(line.error());
    return backuprecord::Decode<R>(*line);
  }
  const Result<std::string>& LineWith(std::string_view marker);

  std::string data_path_;
  std::string settings_path_;
  std::string certificates_path_;
  std::map<std::string, Result<std::string>, std::less<>> lines_;
  std::map<std::string, Result<VX8Certificate>, std::less<>> certificates_;
};

}  // namespace vx8importer
