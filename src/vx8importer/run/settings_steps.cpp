/*
 * Runs each settings import through the same two stages: build the importer for the given pass,
 * then run it, each stage with its own prefix on the error. The pass goes to the importer when it
 * is built, so the same code serves the check and the real import. CheckAll calls the three steps
 * as previews, and they all work through the shared `files_`.
 */
#include "vx8importer/run/settings_steps.h"

#include "vx8importer/settings/regcode_importer.h"
#include "vx8importer/settings/secureconfig_importer.h"
#include "vx8importer/settings/smtp_importer.h"

namespace vx8importer {

Status SettingsSteps::ImportRegcode(Pass pass) const {
  auto importer = newRegcodeImporter(files_, mongo_client_, redis_client_, pass);
  if (!importer) return FailWrap("new regcode importer", importer.error());
  if (Status imported = importer->Import(); !imported) return FailWrap("import regcode", imported.error());
  return {};
}

Status SettingsSteps::ImportMailSettings(Pass pass) const {
  auto importer = newSMTPImporter(files_, mongo_client_, pass);
  if (!importer) return FailWrap("new SMTP importer", importer.error());
  // The generation picks the form once the importer is built; a failure in either form is worded
  // the same way.
  const Status imported = generation_ == TargetGeneration::kBefore2508 ? importer->Import() : importer->ImportV2();
  if (!imported) return FailWrap("import SMTP settings", imported.error());
  return {};
}

Status SettingsSteps::ImportSecureConnection(Pass pass) const {
  auto importer = newSecureConfigImporter(files_, mongo_client_, setup_client_, pass);
  if (!importer) return FailWrap("new secure config importer", importer.error());
  if (Status imported = importer->Import(); !imported) return FailWrap("import secure config", imported.error());
  return {};
}

Status SettingsSteps::CheckAll() const {
  // The first failure is returned unchanged, since the step has already prefixed it, and the later
  // steps are not checked.
  if (Status checked = ImportRegcode(Pass::kPreview); !checked) return checked;
  if (Status checked = ImportMailSettings(Pass::kPreview); !checked) return checked;
  return ImportSecureConnection(Pass::kPreview);
}

}  // namespace vx8importer
