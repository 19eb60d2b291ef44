// Archives crafted to make the extraction take more than they hold: records
// that share one entry's bytes, names that land on one path, sizes beyond the
// disk. Each is refused as a whole, before any entry is written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/archiver/password_protected_unzipper.h"
#include "raw_zip.h"
#include "zip_fixture.h"

namespace archiver {
namespace {

using archiver_test::BuildRawZip;
using archiver_test::FixtureEntry;
using archiver_test::LittleEndian;
using archiver_test::ListTree;
using archiver_test::PatchBytes;
using archiver_test::RawEntry;
using archiver_test::ReadFile;
using archiver_test::TempFolder;
using archiver_test::WriteFile;
using Kind = FixtureEntry::Kind;

const std::string kPassword = "correct horse";

// Dereferences the result unchecked, which relies on kPassword not being blank: a blank password
// gives an error and no unzipper.
Status Unzip(const std::filesystem::path& zip, const std::filesystem::path& out) {
  return (*NewPasswordProtectedUnzipper(kPassword)).Unzip(zip.string(), out.string());
}

// Covers overlaps visible in the central directory, with and without ZIP64 records, and one that
// shows only when a local header is read. 64 records of 64 KiB over the same bytes would extract
// to 4 MiB.
TEST(HostileArchiveTest, RecordsSharingBytesAreRefused) {
  // 64 records, one stored entry: extracted, it would take 64 times its size.
  std::vector<RawEntry> one_entry_many_times = {{.name = "data/big.bin", .content = std::string(64 * 1024, 'z')}};
  for (int i = 1; i < 64; ++i) {
    one_entry_many_times.push_back(
        {.name = "data/copy" + std::to_string(i), .content = one_entry_many_times[0].content, .shares_data_of = 0});
  }
  const std::vector<RawEntry> two = {{.name = "a", .content = "first entry"}, {.name = "b", .content = "second"}};
  const auto data_into_next = [&] {
    // The local header's name length grows until the data begins at the next
    // entry's header: only the local header shows it.
    std::string bytes = BuildRawZip(two).bytes;
    // The name "a" and the content "first entry" are 1 + 11 = 12 bytes. With 12 in place of 1 as
    // the name length, at offset 26 of the local header, the data seems to start 11 bytes later,
    // exactly where the second entry's header begins. The central record still says 1.
    const std::string length = LittleEndian(two[0].name.size() + two[0].content.size(), 2);
    bytes.replace(26, 2, length);
    return bytes;
  };
  const struct {
    const char* name;
    std::string archive;
    bool seen_on_open;  // in the central directory already
  } cases[] = {
      {"64 records over one entry", BuildRawZip(one_entry_many_times).bytes, true},
      {"the same over ZIP64 records", BuildRawZip(one_entry_many_times, {.zip64 = true}).bytes, true},
      {"data reaching into the next entry", data_into_next(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    WriteFile(tmp / "a.zip", c.archive);

    auto status = Unzip(tmp / "a.zip", tmp / "out");

    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(errors::Is(status.error(), ErrOverlappingEntries)) << status.error().message();
    // An overlap found while opening is wrapped with the archive's path; one found later, from the
    // local header, is passed on bare. errors::Is above matches both forms.
    EXPECT_EQ(status.error().message(),
              c.seen_on_open ? "open zip reader " + (tmp / "a.zip").string() + ": zip: overlapping entries"
                             : "zip: overlapping entries");
    EXPECT_THAT(ListTree(tmp / "out"), ::testing::IsEmpty());
  }
}

// Names are compared after cleaning: "data/../data/instance.json" becomes "data/instance.json",
// and both "./data" and "data/" become "data". A repeated folder is accepted, since the second one
// replaces nothing, and a file below it still extracts.
TEST(HostileArchiveTest, EntriesLandingOnOnePathAreRefused) {
  const struct {
    const char* name;
    std::vector<FixtureEntry> entries;
    std::string error;  // "" when the archive extracts
  } cases[] = {
      {"a later record replacing an earlier one",
       {{.name = "data/instance.json", .content = "{}\n{}\n"}, {.name = "data/instance.json", .content = "{}\n"}},
       R"(zip: duplicate entry "data/instance.json")"},
      {"the same path written otherwise",
       {{.name = "data/instance.json", .content = "{}\n{}\n"}, {.name = "data/../data/instance.json", .content = "{}"}},
       R"(zip: duplicate entry "data/instance.json")"},
      {"a file and a folder", {{.name = "./data", .content = "x"}, {.name = "data/", .kind = Kind::kFolder}},
       R"(zip: duplicate entry "data")"},
      {"a folder given twice",
       {{.name = "data/", .kind = Kind::kFolder}, {.name = "data/", .kind = Kind::kFolder}, {.name = "data/x", .content = "x"}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    archiver_test::WriteZip(tmp / "a.zip", c.entries, kPassword);

    auto status = Unzip(tmp / "a.zip", tmp / "out");

    // The case without an expected error has to succeed, so it is checked apart and skips the
    // checks for a refusal.
    if (c.error.empty()) {
      ASSERT_TRUE(status.has_value()) << status.error().message();
      EXPECT_EQ(ReadFile(tmp / "out" / "data" / "x"), "x");
      continue;
    }
    ASSERT_FALSE(status.has_value());
    // The message names the cleaned path, not the spelling used in the archive.
    EXPECT_EQ(status.error().message(), c.error);
    EXPECT_TRUE(errors::Is(status.error(), ErrDuplicateEntry));
    EXPECT_THAT(ListTree(tmp / "out"), ::testing::IsEmpty());
  }
}

// The entries hold only a few bytes, so the refusal has to come from the sizes the records declare
// and not from data already extracted.
TEST(HostileArchiveTest, DeclaredSizesBeyondTheFreeSpaceAreRefused) {
  const struct {
    const char* name;
    std::vector<RawEntry> entries;
  } cases[] = {
      {"one entry of a petabyte", {{.name = "a", .content = "small", .declared_size = 1ull << 50}}},
      // Added without care, the two sizes would wrap around to almost nothing.
      {"two entries whose sizes add up past 2^64",
       {{.name = "a", .content = "x", .declared_size = 1ull << 63}, {.name = "b", .content = "y", .declared_size = 1ull << 63}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    // ZIP64 is needed because the ordinary size fields have 32 bits and cannot hold 2^50 or 2^63.
    WriteFile(tmp / "a.zip", BuildRawZip(c.entries, {.zip64 = true}).bytes);

    auto status = Unzip(tmp / "a.zip", tmp / "out");

    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(errors::Is(status.error(), ErrNotEnoughSpace)) << status.error().message();
    // The free space differs between machines, so both numbers are matched only as digits. The
    // paths become part of the pattern, where the dot in "a.zip" matches any character.
    EXPECT_THAT(status.error().message(),
                ::testing::MatchesRegex("not enough space in " + (tmp / "out").string() + " to extract " +
                                        (tmp / "a.zip").string() + ": needs [0-9]+, has [0-9]+"));
    // Not even the first entry may be there, which shows that the space is checked before
    // extraction starts.
    EXPECT_THAT(ListTree(tmp / "out"), ::testing::IsEmpty());
  }
}

}  // namespace
}  // namespace archiver
