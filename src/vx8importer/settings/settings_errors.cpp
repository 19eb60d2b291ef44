/*
 * Refuses unusable importer arguments before any work starts, and turns a backup loader's failure
 * into an error that says which kind of file was being read.
 */
#include "vx8importer/settings/settings_errors.h"

#include <fmt/format.h>

#include "commons/strutil/blank.h"

namespace vx8importer {

Status CheckImporterArguments(std::string_view data_path, const mongodb::Client& mongo_client) {
  if (strutil::IsBlank(data_path)) return Fail(ErrDataPathEmpty);
  if (mongo_client.get() == nullptr) return Fail(ErrMongoClientNil);
  return {};
}

errors::Error SettingsLoadError(std::string_view path, const errors::Error& cause) {
  // Only the not-found message names the path; any other failure keeps the loader's own text
  // behind a short prefix.
  if (errors::IsNotFound(cause)) {
    return errors::Error::WithCause(fmt::format("vx8importer: settings file not found at {}", path), cause);
  }
  return errors::Wrap("load vx8 settings", cause);
}

errors::Error CertificatesLoadError(std::string_view path, const errors::Error& cause) {
  if (errors::IsNotFound(cause)) {
    return errors::Error::WithCause(fmt::format("vx8importer: certificates file not found at {}", path), cause);
  }
  return errors::Wrap("load vx8 certificates", cause);
}

}  // namespace vx8importer
