#pragma once

// The archiver's descriptors are the file helpers' own.

#include "commons/fsutil/file_descriptor.h"

namespace archiver {

using fsutil::FileDescriptor;

}  // namespace archiver
