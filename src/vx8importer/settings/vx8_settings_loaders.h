#pragma once

// Finding the settings records in the backup's data folder. "settings.json"
// is searched for the first line that holds a record kind's marker as plain
// text (no JSON parsing before the test, no blank around the colon, same
// letter case), and only that line is decoded; "certificate.json" is decoded
// line by line up to the certificate with the wanted `id`.
//
// A missing file, and a file without a qualifying line, give an error of the
// not-found kind (errors::IsNotFound); an unreadable file, a line that does
// not fit in kSettingsLineLimit with its line break (fsutil::ErrLineTooLong) or a line
// that does not decode give other errors.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/backuprecord/reader.h"
#include "errors/error.h"
#include "vx8importer/settings/vx8_settings_records.h"

namespace vx8importer {

inline constexpr std::size_t kSettingsLineLimit = 64 * 1024;

// The markers of the two record kinds of "settings.json". Neither is part of
// the other: "Settings" is followed by its closing quote.
inline constexpr std::string_view kSettingsMarker = R"("@class":"Settings")";
inline constexpr std::string_view kServerSettingsMarker = R"("@class":"ServerSettings")";

// The first line of the file that contains `marker`.
Result<std::string> FindFirstLineContaining(const std::string& path, std::string_view marker);

// The first line containing `marker`, decoded into an R; later lines are never read.
template <backuprecord::Record R>
Result<R> LoadFirstRecordWithMarker(const std::string& path, std::string_view marker) {
  Result<std::string> line = FindFirstLineContaining(path, marker);
  if (!line) return Fail(line.error());
  return backuprecord::Decode<R>(*line);
}

// The registration code's "Settings" record.
inline Result<VX8RegcodeSettings> LoadVX8RegcodeSettings(const std::string& path) {
  return LoadFirstRecordWithMarker<VX8RegcodeSettings>(path, kSettingsMarker);
}

// The mail settings reading of the "ServerSettings" record.
inline Result<VX8SMTPSettings> LoadVX8SMTPSettings(const std::string& path) {
  return LoadFirstRecordWithMarker<VX8SMTPSettings>(path, kServerSettingsMarker);
}

// The server settings reading of the "ServerSettings" record.
inline Result<VX8ServerSettings> LoadVX8ServerSettings(const std::string& path) {
  return LoadFirstRecordWithMarker<VX8ServerSettings>(path, kServerSettingsMarker);
}

// The first certificate whose `id` equals `id` exactly (letter case included).
// Every line up to it must decode: a blank line before it fails.
Result<VX8Certificate> LoadVX8Certificates(const std::string& path, std::string_view id);

}  // namespace vx8importer
