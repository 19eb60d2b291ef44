/*
 * Both scans go forward one line at a time and leave at the first match. Errors from opening or
 * reading are passed on as they are; the not-found error made here means that the scan ran to the
 * end of the file.
 */
#include "vx8importer/settings/vx8_settings_loaders.h"

#include <optional>

#include <fmt/format.h>

#include "commons/fsutil/line_scanner.h"

namespace vx8importer {

Result<std::string> FindFirstLineContaining(const std::string& path, std::string_view marker) {
  Result<fsutil::LineScanner> scanner = fsutil::LineScanner::Open(path, kSettingsLineLimit);
  if (!scanner) return Fail(scanner.error());
  for (;;) {
    Result<std::optional<std::string_view>> line = scanner->Next();
    if (!line) return Fail(line.error());
    if (!line->has_value()) break;
    // Copied, so that the result does not depend on the scanner, which is destroyed on return.
    if ((*line)->find(marker) != std::string_view::npos) return std::string(**line);
  }
  return Fail(errors::Error(fmt::format("no line containing {} in {}", marker, path), errors::Kind::kNotFound));
}

Result<VX8Certificate> LoadVX8Certificates(const std::string& path, std::string_view id) {
  Result<fsutil::LineScanner> scanner = fsutil::LineScanner::Open(path, kSettingsLineLimit);
  if (!scanner) return Fail(scanner.error());
  for (int number = 1;; ++number) {
    Result<std::optional<std::string_view>> line = scanner->Next();
    if (!line) return Fail(line.error());
    if (!line->has_value()) break;
    Result<VX8Certificate> certificate = backuprecord::Decode<VX8Certificate>(**line);
    if (!certificate) return FailWrap(fmt::format("line {}", number), certificate.error());
    if (certificate->ID == id) return certificate;
  }
  return Fail(errors::Error(fmt::format("no certificate with id \"{}\" in {}", id, path), errors::Kind::kNotFound));
}

}  // namespace vx8importer
