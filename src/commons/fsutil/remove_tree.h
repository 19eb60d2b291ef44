#pragma once

// Removes a folder with everything below it, however deep: the walk holds a
// descriptor for the folder it is in and, briefly, its parent or one child,
// never one per level, so a tree nested thousands of levels deep goes away
// under a low open-file limit. Symbolic links are removed, never followed.
// Climbing back up checks that the parent is still the folder it came from,
// so a tree that is moved meanwhile fails instead of taking something else.

#include <string>

#include "errors/error.h"

namespace fsutil {

// Removes `path` (a folder with its contents, or a single file or link).
// A path that does not exist is removed already. Folders without write or
// search permission for the owner are given it on the way. An entry created
// while the walk runs is removed too, unless the writer keeps up forever: a
// folder found not empty again and again fails. Errors name the path that
// failed ("remove <path>: <reason>").
Status RemoveTree(const std::string& path);

}  // namespace fsutil
