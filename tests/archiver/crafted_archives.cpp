/*
 * Makes small inputs that are costly or contradictory to read: a long YAML list, and a ZIP whose
 * central directory is edited in place at fixed header offsets.
 */
#include "crafted_archives.h"

#include <cstdint>
#include <stdexcept>

#include "zip_fixture.h"

namespace archiver_test {
namespace {

// Reads from the highest byte down, so 34 12 gives 0x1234. Holds up to four bytes; at() throws
// past the end.
std::uint32_t Le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

}  // namespace

std::string MetadataTooLargeToParse() {
  std::string list = "dbVersion: [";
  while (list.size() < 8'000'000) list += "[a],";
  return list + "a]\n";
}

void PointSecondRecordAtFirstEntry(const std::filesystem::path& zip) {
  std::string bytes = ReadFile(zip);
  // Searches from the back, since entry data may contain the same four bytes.
  const std::size_t end_record = bytes.rfind("PK\x05\x06");
  if (end_record == std::string::npos) throw std::runtime_error(zip.string() + " has no end record");
  const std::size_t first = Le(bytes, end_record + 16, 4);
  // A central record is 46 fixed bytes plus name, extra field and comment, whose lengths stand at
  // 28, 30 and 32. The archive needs at least two records.
  const std::size_t second = first + 46 + Le(bytes, first + 28, 2) + Le(bytes, first + 30, 2) + Le(bytes, first + 32, 2);
  bytes.replace(second + 42, 4, bytes.substr(first + 42, 4));
  WriteFile(zip, bytes);
}

}  // namespace archiver_test
