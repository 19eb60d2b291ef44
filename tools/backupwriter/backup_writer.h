#pragma once

// Writes a generation-8 console backup archive from a folder laid out as
//
//   <source>/metadata.yml
//   <source>/jzt/data/...      (settings.json, instance.json, group.json, ...)
//   <source>/jzt/vpack/...
//
// The result is an AES-encrypted ZIP holding "metadata.yml" and "jzt.zip";
// "jzt.zip" is itself an AES-encrypted ZIP, under the same password, of what
// <source>/jzt holds, with relative names and folders as entries of their own.

#include <filesystem>
#include <string>

#include "errors/error.h"

namespace backupwriter {

// Writes the archive to `output` whole or not at all: it is assembled in a
// temporary file next to `output` (mode 0600) and renamed into place at the
// end. Only folders and regular files are archived; a link or special file
// below <source>/jzt is refused.
Status WriteBackup(const std::filesystem::path& source, const std::filesystem::path& output,
                   const std::string& password);

}  // namespace backupwriter
