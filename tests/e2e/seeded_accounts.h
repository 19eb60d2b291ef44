#pragma once

// The accounts devplatform/seed/seed.js gives a fresh installation: the root
// one, whose _id equals its own account_default and under which an import
// files what it stores, and one below it.

namespace e2e {

inline constexpr const char* kRootAccount = "64b7f0c2a1d3e4f5a6b7c800";
inline constexpr const char* kOtherAccount = "64b7f0c2a1d3e4f5a6b7c801";

}  // namespace e2e
