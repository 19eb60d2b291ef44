#pragma once

// The fuzz targets' check of a property: a broken one prints what broke and
// aborts, which libFuzzer reports as a crash and keeps the input of.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void Require(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace fuzz
