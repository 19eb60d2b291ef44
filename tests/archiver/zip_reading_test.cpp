// The archive structures the extraction reads (ZIP64, both WinZip AES
// versions and key sizes, data descriptors) and what it does with archives
// damaged in one exact place or crafted to take more than they hold.

#include <zlib.h>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using archiver_test::RawZip;
using archiver_test::ReadFile;
using archiver_test::TempFolder;
using archiver_test::WriteFile;
namespace fs = std::filesystem;
using Kind = FixtureEntry::Kind;

// The tests' plain archives are opened with it as well, so a set password must not stop entries
// that are not encrypted.
const std::string kPassword = "correct horse";

Status Unzip(const fs::path& zip, const fs::path& out, const std::string& password = kPassword) {
  return (*NewPasswordProtectedUnzipper(password)).Unzip(zip.string(), out.string());
}

// Reads a little-endian field from its highest byte down: 34 12 at width 2 gives 0x12, then 0x12
// << 8 | 0x34 = 0x1234. The width is at most 4, as the upper bytes of a wider field would be
// shifted out of the result. A field that runs past the end makes at() throw.
std::uint32_t Le(const std::string& bytes, std::uint64_t at, int width) {
  std::uint32_t value = 0;
  // Where char is signed, a byte from 0x80 up would be sign-extended without the cast and set all
  // the higher bits.
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// Taken over the content before compression and encryption, as the CRC field of a ZIP record is; 0
// is the starting value.
std::uint32_t Crc32(const std::string& content) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

// The damage test relies on this list: it patches the fifth byte of the first name and claims four
// entries where there are three. The last content starts with a NUL, so its length is given (4 raw
// bytes and 7 for " binary" make 11); without it the string would be empty.
const std::vector<archiver_test::RawEntry> kRawEntries = {
    {"data/instance.json", "{\"productType\":\"ZNCORE\"}\n"},
    {"empty.txt", ""},
    {"vpack/kiosk/1.0/p.bin", std::string("\0\x01\x02\xff binary", 11)}};

TEST(ZipReadingTest, Zip64RecordsGiveTheSameTreeAsClassicOnes) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> write;
  } cases[] = {
      {"classic records", [](const fs::path& zip) { WriteFile(zip, BuildRawZip(kRawEntries).bytes); }},
      {"ZIP64 extra fields and end record",
       [](const fs::path& zip) { WriteFile(zip, BuildRawZip(kRawEntries, {.zip64 = true}).bytes); }},
      {"libarchive's ZIP64 writer, encrypted",
       [](const fs::path& zip) {
         std::vector<FixtureEntry> entries;
         // The stored flag stays false, so this archive holds deflated entries, unlike the two
         // hand-made ones.
         for (const auto& raw : kRawEntries) entries.push_back({.name = raw.name, .content = raw.content});
         archiver_test::WriteZip(zip, entries, kPassword, /*zip64=*/true);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps the files of one archive from passing for those of the
    // next.
    TempFolder tmp;
    c.write(tmp / "a.zip");

    auto status = Unzip(tmp / "a.zip", tmp / "out");

    // A failure here returns from the test function, so the cases after it do not run either.
    ASSERT_TRUE(status.has_value()) << status.error().message();
    for (const auto& entry : kRawEntries) EXPECT_EQ(ReadFile(tmp / "out" / entry.name), entry.content) << entry.name;
  }
}

// One field of a hand-made archive set to a value that no sound archive has:
// the archive is refused as a whole before anything is written, with an error
// that says where the damage is.
TEST(ZipReadingTest, DamagedDirectoriesAreRefusedBeforeAnythingIsWritten) {
  // Both archives are built once and stay unchanged: each case writes a copy to disk and patches
  // that.
  const RawZip classic = BuildRawZip(kRawEntries);
  const RawZip zip64 = BuildRawZip(kRawEntries, {.zip64 = true});
  // The numbers added in the table are field positions within a record. In a central record, 20 is
  // the stored size, 28 the name length, 42 the local header's offset and 46 the start of the
  // name. In the classic end record, 10 is the total entry count, 12 the directory's size and 16
  // its offset.
  const std::uint64_t first_record = classic.central_directory_offset;
  // The extra field follows the 46 fixed bytes and the name, so this length (18) leads to its ID.
  // With the ID changed from 1 to 2 there is no ZIP64 field left, while the 32-bit fields still
  // say all ones.
  const std::uint64_t first_name_size = kRawEntries[0].name.size();
  const struct {
    const char* name;
    // A reference, so the table copies no archive; both objects live until the test ends.
    const RawZip& zip;
    // The ZIP64 locator is found by counting back from the classic end record. It takes 20 bytes
    // (signature 4, disk 4, offset 8, disk count 4), so -20 is its signature and -12 its offset
    // field. In the ZIP64 end record the directory's offset stands at 48.
    std::uint64_t offset;
    std::string bytes;
    // True when opening the archive must already fail. The last two cases get past that: their
    // records can be parsed, and the damage shows only against the place in the file they point
    // to.
    bool fails_on_open;
    std::string where;  // what the message must hold
  } cases[] = {
      {"directory offset past the end", classic, classic.end_record_offset + 16, LittleEndian(0x7FFFFFFF, 4), true,
       "central directory at offset 2147483647"},
      {"directory longer than the file", classic, classic.end_record_offset + 12, LittleEndian(0x7FFFFFFF, 4), true,
       "runs outside the file"},
      {"more entries than records", classic, classic.end_record_offset + 10, LittleEndian(4, 2), true, "says 4"},
      {"name running past the directory", classic, first_record + 28, LittleEndian(0xFFFF, 2), true,
       "central record 0 at offset " + std::to_string(first_record)},
      {"name with a NUL byte", classic, first_record + 46 + 4, std::string(1, '\0'), true, "NUL"},
      {"ZIP64 locator pointing nowhere", zip64, zip64.end_record_offset - 12, LittleEndian(1u << 30, 8), true,
       "no ZIP64 end record at offset 1073741824"},
      {"ZIP64 locator missing", zip64, zip64.end_record_offset - 20, "XXXX", true, "ZIP64 end locator"},
      {"ZIP64 end record's directory offset past the end", zip64, zip64.zip64_end_record_offset + 48,
       LittleEndian(1ull << 40, 8), true, "runs outside the file"},
      {"ZIP64 field missing", zip64, zip64.central_directory_offset + 46 + first_name_size, LittleEndian(0x0002, 2),
       true, "lacks its ZIP64 field"},
      {"local header offset past the end", classic, first_record + 42, LittleEndian(0x7FFFFFF0, 4), false,
       "not a valid zip file"},
      {"data running past the end", classic, first_record + 20, LittleEndian(0x7FFFFFF0, 4), false,
       "entry 0 at offset 0: the entry's data runs past the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    WriteFile(tmp / "a.zip", c.zip.bytes);
    // The replacement is as long as the field or part of a field it covers, so the other records
    // keep their places.
    PatchBytes(tmp / "a.zip", c.offset, c.bytes);

    auto status = Unzip(tmp / "a.zip", tmp / "out");

    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(errors::Is(status.error(), ErrFormat)) << status.error().message();
    // Checked in both directions: a case that should fail later must not carry the prefix of the
    // opening step.
    EXPECT_EQ(status.error().message().starts_with("open zip reader "), c.fails_on_open) << status.error().message();
    EXPECT_NE(status.error().message().find(c.where), std::string::npos) << status.error().message();
    EXPECT_TRUE(ListTree(tmp / "out").empty());
  }
}

// 7-Zip with each AES key size; the entry's content crosses several read
// blocks, deflated and stored.
TEST(ZipReadingTest, EveryAesKeySizeFrom7Zip) {
  // Both sizes are odd, so the last read is a partial one whatever even block size the reader
  // uses.
  const std::string text = archiver_test::CompressibleText(3 * 1024 * 1024 + 5);
  const std::string binary = archiver_test::RandomBytes(2 * 1024 * 1024 + 3, 5);
  for (const std::string method : {"AES128", "AES192", "AES256"}) {
    SCOPED_TRACE(method);
    TempFolder tmp;
    WriteFile(tmp / "src" / "log.txt", text);
    WriteFile(tmp / "src" / "blob.bin", binary);
    // 7-Zip runs inside src, so the entries are named without a folder, and the archive lands
    // beside src, not among the files being packed.
    ASSERT_EQ(archiver_test::Run7z({"a", "-tzip", "-mem=" + method, "-p" + kPassword, "../a.zip", "log.txt", "blob.bin"},
                                   tmp / "src"),
              0);

    auto status = Unzip(tmp / "a.zip", tmp / "out");

    ASSERT_TRUE(status.has_value()) << status.error().message();
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of content on a
    // mismatch.
    EXPECT_TRUE(ReadFile(tmp / "out" / "log.txt") == text);
    EXPECT_TRUE(ReadFile(tmp / "out" / "blob.bin") == binary);
  }
}

// Sets the first entry's CRC-32 and WinZip AES version in its local header
// and in its central record alike.
void SetAesVersionAndCrc(const fs::path& zip, int version, std::uint32_t crc) {
  // Used for lookups alone. The patches go to the file and keep the length of each field, so
  // positions found in this copy stay right.
  const std::string bytes = ReadFile(zip);
  // Walks the extra fields, each made of a 2-byte ID, a 2-byte size and the data: a field with 7
  // bytes of data is passed by a step of 11. The version is the first thing in the AES field's
  // data, hence at + 4.
  const auto patch_aes_version = [&](std::uint64_t extra, std::uint64_t extra_size) {
    for (std::uint64_t at = extra; at + 4 <= extra + extra_size; at += 4 + Le(bytes, at + 2, 2)) {
      if (Le(bytes, at, 2) == 0x9901) return PatchBytes(zip, at + 4, LittleEndian(version, 2));
    }
    // This returns from the lambda, not from the function around it: the patches that follow are
    // still made, with the test marked as failed.
    FAIL() << "no WinZip AES field";
  };
  // Counted from the start of the file, so the first entry's local header must lie there. Its CRC
  // is at 14, the name length at 26, the extra field length at 28 and the name at 30.
  PatchBytes(zip, 14, LittleEndian(crc, 4));
  patch_aes_version(30 + Le(bytes, 26, 2), Le(bytes, 28, 2));
  // The central record has its own positions: CRC at 16, the two lengths at 28 and 30, the name at
  // 46. Its lengths are read anew because its extra fields may differ from those of the local
  // header.
  const std::uint64_t record = archiver_test::CentralDirectoryOffset(zip);
  PatchBytes(zip, record + 16, LittleEndian(crc, 4));
  patch_aes_version(record + 46 + Le(bytes, record + 28, 2), Le(bytes, record + 30, 2));
}

// AE-1 entries carry the content's CRC-32, which is checked; AE-2 entries
// leave it out, and whatever the field holds is not.
TEST(ZipReadingTest, Ae1ChecksTheCrcAe2DoesNot) {
  const std::string content = archiver_test::CompressibleText(1536 * 1024);
  const struct {
    const char* name;
    int version;
    // Flipping the lowest bit with ^ 1 gives a value that is sure to differ from the right CRC.
    std::uint32_t crc;
    bool extracts;
  } cases[] = {
      {"AE-1, right CRC", 1, Crc32(content), true},
      {"AE-1, wrong CRC", 1, Crc32(content) ^ 1, false},
      {"AE-2, no CRC", 2, 0, true},
      {"AE-2, wrong CRC", 2, Crc32(content) ^ 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    WriteFile(tmp / "src" / "instance.json", content);
    ASSERT_EQ(archiver_test::Run7z({"a", "-tzip", "-mem=AES256", "-p" + kPassword, "../a.zip", "instance.json"},
                                   tmp / "src"),
              0);
    // The authentication code covers the ciphertext and not these header fields, so the entry
    // still authenticates, and the CRC rule of its version alone decides the result.
    SetAesVersionAndCrc(tmp / "a.zip", c.version, c.crc);

    auto status = Unzip(tmp / "a.zip", tmp / "out");

    if (c.extracts) {
      ASSERT_TRUE(status.has_value()) << status.error().message();
      EXPECT_TRUE(ReadFile(tmp / "out" / "instance.json") == content);
    } else {
      ASSERT_FALSE(status.has_value());
      EXPECT_TRUE(status.error().SameAs(ErrChecksum)) << status.error().message();
      // The CRC is known only after the last byte of content, so nothing written up to then may
      // stay behind.
      EXPECT_TRUE(ListTree(tmp / "out").empty());
    }
  }
}

// Damage inside an encrypted entry: the password verifier gives a wrong
// password before anything is written; tampered ciphertext is reported by the
// authentication code even where it also breaks the deflate stream.
TEST(ZipReadingTest, TamperedEncryptedEntries) {
  const struct {
    const char* name;
    // A function, because the stored size is known only once 7-Zip has run. With AES-256 the
    // stored bytes are a 16-byte salt, a 2-byte verifier, the ciphertext and a 10-byte
    // authentication code. So 16 hits the verifier, 18 + 100 lies 100 bytes into the ciphertext,
    // and size - 3 falls within the code.
    std::function<std::uint64_t(std::uint64_t stored_size)> offset;  // within the entry's stored bytes
    const errors::Error& expected;
  } cases[] = {
      {"password verifier", [](std::uint64_t) { return 16; }, ErrInvalidPassword},
      {"deflated ciphertext, early", [](std::uint64_t) { return 18 + 100; }, ErrAuthentication},
      {"deflated ciphertext, midway", [](std::uint64_t size) { return size / 2; }, ErrAuthentication},
      {"authentication code", [](std::uint64_t size) { return size - 3; }, ErrAuthentication},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    WriteFile(tmp / "src" / "instance.json", archiver_test::CompressibleText(4 * 1024 * 1024));
    ASSERT_EQ(archiver_test::Run7z({"a", "-tzip", "-mem=AES256", "-p" + kPassword, "../a.zip", "instance.json"},
                                   tmp / "src"),
              0);
    const fs::path zip = tmp / "a.zip";
    // Adding the place where the salt begins turns the position within the entry into one within
    // the file.
    archiver_test::FlipByte(zip, archiver_test::FirstEntryDataOffset(zip) +
                                     c.offset(archiver_test::FirstEntryStoredSize(zip)));

    auto status = Unzip(zip, tmp / "out");

    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(status.error().SameAs(c.expected)) << status.error().message();
    EXPECT_TRUE(ListTree(tmp / "out").empty());
  }
}

// Plain entries whose content disagrees with their central record (written
// by libarchive with a data descriptor, so only the central record has the
// sizes): the entry fails at its end, names itself, and leaves no file; the
// entry before it stays.
TEST(ZipReadingTest, PlainEntriesThatDisagreeWithTheirRecord) {
  const std::string content = archiver_test::CompressibleText(1536 * 1024);
  const struct {
    const char* name;
    // The CRC is at 16, the stored size at 20 and the extracted size at 24.
    std::uint64_t field;  // in the second central record
    // Takes the field's present value and gives the damaged one. Recording size - 1 leaves the
    // content one byte too long, size + 1 leaves it one byte too short, and half the stored size
    // cuts the deflate stream off.
    std::function<std::uint64_t(std::uint64_t)> value;
    const errors::Error& expected;
    std::string message;  // empty: the sentinel itself
  } cases[] = {
      {"wrong CRC", 16, [&](std::uint64_t) { return Crc32(content) ^ 1; }, ErrChecksum, ""},
      {"content longer than recorded", 24, [](std::uint64_t size) { return size - 1; }, ErrFormat,
       "content is longer than its record says"},
      {"content shorter than recorded", 24, [](std::uint64_t size) { return size + 1; }, ErrFormat,
       "content is shorter than its record says"},
      {"deflate data cut short", 20, [](std::uint64_t size) { return size / 2; }, ErrFormat,
       "deflate data ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    const fs::path zip = tmp / "a.zip";
    archiver_test::WriteZip(zip, {{.name = "first.txt", .content = "first"}, {.name = "big.txt", .content = content}});
    const std::string bytes = ReadFile(zip);
    // Steps over the first central record: 46 fixed bytes, its name and its extra field. An entry
    // comment would come after those and is not counted; the signature check below stops the test
    // if the sum lands anywhere but on a record.
    const std::uint64_t record = archiver_test::CentralDirectoryOffset(zip) + 46 + Le(bytes, archiver_test::CentralDirectoryOffset(zip) + 28, 2) +
                                 Le(bytes, archiver_test::CentralDirectoryOffset(zip) + 30, 2);
    ASSERT_EQ(Le(bytes, record, 4), 0x02014b50u);
    PatchBytes(zip, record + c.field, LittleEndian(c.value(Le(bytes, record + c.field, 4)), 4));

    auto status = Unzip(zip, tmp / "out");

    ASSERT_FALSE(status.has_value());
    if (c.message.empty()) {
      EXPECT_TRUE(status.error().SameAs(c.expected)) << status.error().message();
    } else {
      EXPECT_TRUE(errors::Is(status.error(), c.expected)) << status.error().message();
      // The header offset at 42 is not among the patched fields, so the copy read before the patch
      // still gives the right number.
      EXPECT_EQ(status.error().message(), "zip: entry 1 at offset " + std::to_string(Le(bytes, record + 42, 4)) + ": " +
                                              c.message + ": " + c.expected.message());
    }
    EXPECT_EQ(ListTree(tmp / "out"), std::vector<std::string>{"first.txt"});
  }
}

// Archives crafted to make the extraction take more than they hold: records
// that share one entry's bytes, names that land on one path, sizes beyond the
// disk. Each is refused as a whole, before any entry is written.
TEST(ZipReadingTest, RecordsSharingBytesAreRefused) {
  // 64 records, one stored entry: extracted, it would take 64 times its size.
  std::vector<RawEntry> one_entry_many_times = {{.name = "data/big.bin", .content = std::string(64 * 1024, 'z')}};
  // Each further record repeats the first one's content, so its CRC and sizes agree with the
  // shared data and the common offset is all that gives it away. Extracted, the 64 KiB would
  // become 4 MiB.
  for (int i = 1; i < 64; ++i) {
    one_entry_many_times.push_back(
        {.name = "data/copy" + std::to_string(i), .content = one_entry_many_times[0].content, .shares_data_of = 0});
  }
  const std::vector<RawEntry> two = {{.name = "a", .content = "first entry"}, {.name = "b", .content = "second"}};
  const auto data_into_next = [&] {
    // The local header's name length grows until the data begins at the next
    // entry's header: only the local header shows it.
    std::string bytes = BuildRawZip(two).bytes;
    // This is 1 + 11 = 12, which moves the start of the data to 30 + 12 = 42. The first entry
    // really ends there (30 + 1 + 11), so its 11 bytes of data would be read from the second
    // entry.
    const std::string length = LittleEndian(two[0].name.size() + two[0].content.size(), 2);
    // Position 26 is the name length in the local header at the start of the file; the central
    // record still says 1.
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
    // The opening step puts its own prefix and the archive's path before the error, and the later
    // check does not, so the exact text also tells which of them refused the archive.
    EXPECT_EQ(status.error().message(),
              c.seen_on_open ? "open zip reader " + (tmp / "a.zip").string() + ": zip: overlapping entries"
                             : "zip: overlapping entries");
    EXPECT_THAT(ListTree(tmp / "out"), ::testing::IsEmpty());
  }
}

// Names are compared by the path they resolve to: data/../data/instance.json counts as
// data/instance.json, and ./data as data. A file and a folder on one path conflict, while a folder
// listed twice does not, as no content is replaced.
TEST(ZipReadingTest, EntriesLandingOnOnePathAreRefused) {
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

    if (c.error.empty()) {
      ASSERT_TRUE(status.has_value()) << status.error().message();
      // Reading a file inside the repeated folder shows that the entries after the repetition were
      // extracted too.
      EXPECT_EQ(ReadFile(tmp / "out" / "data" / "x"), "x");
      continue;
    }
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), c.error);
    EXPECT_TRUE(errors::Is(status.error(), ErrDuplicateEntry));
    EXPECT_THAT(ListTree(tmp / "out"), ::testing::IsEmpty());
  }
}

// The builder writes declared sizes in the ZIP64 layout alone, so that layout is needed here. The
// stored sizes remain the true few bytes, which means the refusal has to come from what the
// records declare, not from the data present.
TEST(ZipReadingTest, DeclaredSizesBeyondTheFreeSpaceAreRefused) {
  const struct {
    const char* name;
    // The first case declares 2^50 = 1125899906842624 bytes. In the second, 2^63 + 2^63 is 2^64,
    // which is 0 in 64-bit arithmetic.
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
    WriteFile(tmp / "a.zip", BuildRawZip(c.entries, {.zip64 = true}).bytes);

    auto status = Unzip(tmp / "a.zip", tmp / "out");

    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(errors::Is(status.error(), ErrNotEnoughSpace)) << status.error().message();
    // The pattern has to fit the whole message. The two numbers stay open, since the free space
    // depends on the machine.
    EXPECT_THAT(status.error().message(),
                ::testing::MatchesRegex("not enough space in " + (tmp / "out").string() + " to extract " +
                                        (tmp / "a.zip").string() + ": needs [0-9]+, has [0-9]+"));
    EXPECT_THAT(ListTree(tmp / "out"), ::testing::IsEmpty());
  }
}

}  // namespace
}  // namespace archiver
