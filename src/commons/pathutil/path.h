#pragma once

// Paths as text, joined with "/" and cleaned lexically whatever the host
// system: the work folder's paths and archive entry names come out the same
// for the same backup on every machine.

#include <initializer_list>
#include <string>
#include <string_view>

namespace pathutil {

// The shortest path equal to `path` by purely lexical processing: repeated
// separators collapse, "." elements go, ".." removes the element before it
// (never climbing above the root), no trailing "/". An empty path becomes ".".
std::string CleanPath(std::string_view path);

// The non-empty elements joined with "/" and cleaned; "" if all are empty.
std::string JoinPath(std::initializer_list<std::string_view> elements);

}  // namespace pathutil
