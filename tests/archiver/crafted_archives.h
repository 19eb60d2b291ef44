#pragma once

// What a crafted backup uses to make an extraction or a run take more than
// it holds, for the tests that check each is refused: the run in-process and
// the built program alike.

#include <filesystem>
#include <string>

namespace archiver_test {

// A "metadata.yml" a YAML parser would spend gigabytes on (a list of eight
// megabytes); it compresses to a few kilobytes.
std::string MetadataTooLargeToParse();

// Points the second central record of the archive at `zip` at the first
// entry's local header: two records, one entry's bytes. Throws when the
// archive has no end record.
void PointSecondRecordAtFirstEntry(const std::filesystem::path& zip);

}  // namespace archiver_test
