#pragma once

// The named failures of archive extraction. Callers recognise them with
// errors::Is, never by their text.

#include "errors/error.h"

namespace archiver {

// Misuse of the unzipper.
inline const errors::Error ErrPasswordEmpty("archiver: password cannot be empty");
inline const errors::Error ErrSourceZipFileEmpty("archiver: sourceZipFile cannot be empty");
inline const errors::Error ErrOutFolderEmpty("archiver: outFolder cannot be empty");
// An entry whose name, once cleaned, does not name a file or folder inside the
// output folder ("../x", "/etc/x", "a/../../x"). Returned wrapped in an error
// that names the entry.
inline const errors::Error ErrEntryOutsideFolder("archiver: entry path is not inside the output folder");
// An entry below more folders than kMaxFolderDepth. Returned wrapped in an
// error that names the entry.
inline const errors::Error ErrEntryTooDeep("archiver: entry is nested too deeply");
// The extraction's write gate was closed (the run is being interrupted):
// nothing more is written.
inline const errors::Error ErrExtractionStopped("archiver: extraction stopped");

// Failures of the ZIP reader. They reach the caller of Unzip unchanged (or,
// when the archive cannot be opened at all, wrapped), so the orchestrator can
// single out a wrong password.
inline const errors::Error ErrInvalidPassword("zip: invalid password");
inline const errors::Error ErrDecryption("zip: decryption error");
inline const errors::Error ErrAuthentication("zip: authentication failed");
inline const errors::Error ErrChecksum("zip: checksum error");
inline const errors::Error ErrFormat("zip: not a valid zip file");
inline const errors::Error ErrAlgorithm("zip: unsupported compression algorithm");
// Two central records whose entries share bytes of the archive.
inline const errors::Error ErrOverlappingEntries("zip: overlapping entries");
// Two entries that land on the same path once their names are cleaned
// ("data/x" and "data/../data/x"): the later one would silently replace the
// earlier. Returned wrapped in an error that names the path:
// "zip: duplicate entry \"data/x\"".
inline const errors::Error ErrDuplicateEntry("zip: duplicate entry");
// The declared sizes of an archive's entries do not fit in the free space of
// the output folder's file system. Returned wrapped: "not enough space in
// <folder> to extract <archive>: needs N, has M".
inline const errors::Error ErrNotEnoughSpace("not enough space to extract");

}  // namespace archiver
