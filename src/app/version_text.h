#pragma once

// What -version prints: the tool's release and commit, the target releases
// it imports into and the backup data versions it reads.

#include <string>

namespace app {

std::string VersionText(const std::string& program);

}  // namespace app
