/*
 * Places a console version on one side of kVersionGate: 10.0.2507 gives kBefore2508, while
 * 10.0.2508 itself and 10.1.2508 give kFrom2508.
 */
#include "vx8importer/run/version_gate.h"

#include "commons/strutil/version.h"

namespace vx8importer {

Result<TargetGeneration> TargetGenerationOf(std::string_view version) {
  auto compared = strutil::CompareVersions(version, kVersionGate);
  if (!compared) return Fail(compared.error());
  return *compared < 0 ? TargetGeneration::kBefore2508 : TargetGeneration::kFrom2508;
}

}  // namespace vx8importer
