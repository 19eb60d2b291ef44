#pragma once

// The version gate: the target console's release decides which form of the
// mail settings and which generation of the kiosk importers a run uses.
// Releases before 10.0.2508 expect the first forms; nothing else depends on it.

#include <string_view>

#include "errors/error.h"

namespace vx8importer {

// The target console's generation as the version gate sees it.
enum class TargetGeneration { kBefore2508, kFrom2508 };

// The release that opened the newer generation.
inline constexpr std::string_view kVersionGate = "10.0.2508";

// The generation of a target that runs `version`; fails when the version is
// not a dotted numeric version.
Result<TargetGeneration> TargetGenerationOf(std::string_view version);

}  // namespace vx8importer
