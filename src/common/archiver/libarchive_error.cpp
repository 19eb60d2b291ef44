#include "common/archiver/libarchive_error.h"

#include <archive.h>

#include <cstring>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/archiver/errors.h"

namespace archiver {
namespace {

// libarchive 3.6's zip reader messages (matched at the start, since several
// carry numbers after the fixed words) and what they mean to callers.
const std::pair<std::string_view, const errors::Error*> kKnownMessages[] = {
    {"Incorrect passphrase", &ErrInvalidPassword},
    {"Passphrase required for this entry", &ErrInvalidPassword},
    {"ZIP bad Authentication code", &ErrAuthentication},
    {"ZIP bad CRC", &ErrChecksum},
    {"Unrecognized archive format", &ErrFormat},
    {"Damaged Zip archive", &ErrFormat},  // a local header without its signature
    {"Unsupported ZIP compression method", &ErrAlgorithm},
    {"Decryption is unsupported", &ErrDecryption},
    {"Crypto codec not supported", &ErrDecryption},  // PKWARE strong encryption
    {"Unknown encryption algorithm", &ErrDecryption},
    {"Unknown encryption flag", &ErrDecryption},
    {"Unsupported encryption format version", &ErrDecryption},
};

}  // namespace

errors::Error LibarchiveError(struct archive* a) {
  const char* text = archive_error_string(a);
  const std::string_view message = text != nullptr ? text : "unknown zip reader failure";
  for (const auto& [prefix, sentinel] : kKnownMessages) {
    if (message.starts_with(prefix)) return *sentinel;
  }
  // libarchive's own errno values are negative; a positive one is the system's.
  if (const int errnum = archive_errno(a); errnum > 0) {
    return errors::Error(fmt::format("{}: {}", message, std::strerror(errnum)));
  }
  return errors::Error(std::string(message));
}

}  // namespace archiver
