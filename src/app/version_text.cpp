/*
 * Formats the version text as three newline-terminated lines: program, release and commit, then
 * the supported target releases and backup data versions, each list joined with commas.
 */
#include "app/version_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/build_info.h"
#include "vx8importer/run/vx10_version.h"
#include "vx8importer/run/vx8_metadata.h"

namespace app {

std::string VersionText(const std::string& program) {
  return fmt::format("{} {} (commit {})\ntarget releases: {}\nbackup data version: {}\n", program, kToolVersion,
                     kBuildCommit, fmt::join(vx8importer::SupportedVX10Versions(), ", "),
                     fmt::join(vx8importer::SupportedVX8Versions(), ", "));
}

}  // namespace app
