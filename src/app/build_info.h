#pragma once

// What the binary is: the tool's release and the commit it was built from
// (its short hash, "-modified" when the tree held uncommitted changes, or
// "unknown" when built outside a git checkout).

namespace app {

extern const char* const kToolVersion;
extern const char* const kBuildCommit;

}  // namespace app
