#include "common/archiver/password_protected_unzipper.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include <functional>

#include <gtest/gtest.h>

#include "common/archiver/entry_path.h"
#include "zip_fixture.h"

namespace archiver {
namespace {

using archiver_test::FixtureEntry;
using archiver_test::ListTree;
using archiver_test::ReadFile;
using archiver_test::TempFolder;
using archiver_test::WriteFile;
using archiver_test::WriteZip;
namespace fs = std::filesystem;
using Kind = FixtureEntry::Kind;

const std::string kPassword = "correct horse";

// Throws because a gtest ASSERT cannot be used in a function that returns a value; gtest reports
// the exception as a failed test.
PasswordProtectedUnzipper MakeUnzipper(const std::string& password = kPassword) {
  auto unzipper = NewPasswordProtectedUnzipper(password);
  if (!unzipper) throw std::runtime_error(unzipper.error().message());
  return *unzipper;
}

// symlink_status looks at the path itself. Plain is_regular_file(path) would follow a link and
// accept one that leads to a file.
bool IsRegularFile(const fs::path& path) { return fs::is_regular_file(fs::symlink_status(path)); }

TEST(NewPasswordProtectedUnzipperTest, RefusesBlankPasswordsOnly) {
  // Blank covers Unicode white space too: besides ASCII blanks, the list has a no-break space, an
  // em space and an ideographic space.
  for (const std::string blank : {"", " ", "\t\r\n", "\u00a0", "\u2003\u3000 "}) {
    auto unzipper = NewPasswordProtectedUnzipper(blank);
    ASSERT_FALSE(unzipper.has_value()) << '"' << blank << '"';
    EXPECT_TRUE(unzipper.error().SameAs(ErrPasswordEmpty));
    EXPECT_EQ(unzipper.error().message(), "archiver: password cannot be empty");
  }
  // A lone Latin-1 no-break space byte is not valid UTF-8, hence not blank.
  for (const std::string password : {"a", " a ", "\xa0"}) {
    EXPECT_TRUE(NewPasswordProtectedUnzipper(password).has_value()) << '"' << password << '"';
  }
}

TEST(UnzipTest, PasswordWithBlanksIsUsedAsGiven) {
  TempFolder tmp;
  WriteZip(tmp / "a.zip", {{.name = "x.txt", .content = "x"}}, " pass word ");

  EXPECT_TRUE(MakeUnzipper(" pass word ").Unzip((tmp / "a.zip").string(), (tmp / "ok").string()));
  EXPECT_EQ(ReadFile(tmp / "ok" / "x.txt"), "x");
  // Without its outer blanks the password is a different one, so the unzipper must not trim what
  // it is given.
  auto trimmed = MakeUnzipper("pass word").Unzip((tmp / "a.zip").string(), (tmp / "no").string());
  ASSERT_FALSE(trimmed.has_value());
  EXPECT_TRUE(errors::Is(trimmed.error(), ErrInvalidPassword));
}

TEST(UnzipTest, BlankArgumentsFailBeforeTouchingDisk) {
  TempFolder tmp;
  const std::string zip = (tmp / "a.zip").string();
  const std::string out = (tmp / "out").string();
  const struct {
    std::string source, out;
    // A reference to the named error itself, so SameAs compares with that very object and the
    // table needs no copies.
    const errors::Error& expected;
  } cases[] = {
      {"", out, ErrSourceZipFileEmpty},
      {"  \t", out, ErrSourceZipFileEmpty},
      {zip, "", ErrOutFolderEmpty},
      {zip, " \n", ErrOutFolderEmpty},
  };
  for (const auto& c : cases) {
    auto status = MakeUnzipper().Unzip(c.source, c.out);
    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(status.error().SameAs(c.expected)) << status.error().message();
    EXPECT_FALSE(fs::exists(out));
  }
}

// The same tree, written by two independent AES writers, extracts byte for
// byte; with a wrong password nothing at all is written.
struct Writer {
  // Becomes the suffix of the test name, so it must be unique and made of letters and digits.
  const char* name;
  // Writes the tree below `src` into `zip`; the first entry is an encrypted file.
  std::function<void(const fs::path& src, const fs::path& zip, const std::string& password)> write;
};

// gtest finds this by its name and prints the writer's name in failures, instead of the raw bytes
// of the struct.
void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class AesWritersTest : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    // Over 1 MiB and deflated; incompressible and stored; empty; a UTF-8 name.
    tree_ = {{"data/instance.json", archiver_test::CompressibleText(1536 * 1024)},
             {"data/group.json", ""},
             {"vpack/zncore/1.2/package.bin", archiver_test::RandomBytes(300 * 1024, 7)},
             {"vpack/données é.txt", "accents\n"}};
    // The tree goes to disk first because both writers take their content from there, 7z by
    // reading the folder and the other through ReadFile.
    for (const auto& [name, content] : tree_) WriteFile(tmp_ / "src" / name, content);
    // An ASSERT that fails inside the writer only leaves the lambda, but gtest still skips the
    // test body after a fatal failure in SetUp.
    GetParam().write(tmp_ / "src", zip_, kPassword);
  }

  // Has to be declared before zip_, whose initializer uses it; members are initialized in the
  // order of declaration.
  TempFolder tmp_;
  fs::path zip_ = tmp_ / "backup.zip";
  std::vector<std::pair<std::string, std::string>> tree_;
};

// The limit below is 786,432 bytes, half of the big entry, plus 307,200 for the random one:
// 1,093,632 in all. Stored, the big entry alone would take 1,572,864.
TEST_P(AesWritersTest, ExtractsByteIdentical) {
  // The big entry really is deflated: stored, the archive would outgrow its content.
  ASSERT_LT(fs::file_size(zip_), tree_[0].second.size() / 2 + tree_[2].second.size());
  const fs::path out = tmp_ / "nested" / "out";
  // The old file has 2 MiB and the new content 1.5 MiB, so without truncation 512 KiB of "s" would
  // remain at the end.
  WriteFile(out / "data" / "instance.json", std::string(2 << 20, 's'));  // longer: must be truncated
  WriteFile(out / "keep.txt", "not in the archive");

  auto status = MakeUnzipper().Unzip(zip_.string(), out.string());

  ASSERT_TRUE(status.has_value()) << status.error().message();
  for (const auto& [name, content] : tree_) {
    ASSERT_TRUE(IsRegularFile(out / name)) << name;
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print more than a megabyte of
    // content, as EXPECT_EQ would.
    EXPECT_TRUE(ReadFile(out / name) == content) << name;
  }
  EXPECT_EQ(ReadFile(out / "keep.txt"), "not in the archive");
}

TEST_P(AesWritersTest, WrongPasswordWritesNothing) {
  const fs::path out = tmp_ / "out";
  // Differs from the right password by one trailing blank.
  auto status = MakeUnzipper("correct horse ").Unzip(zip_.string(), out.string());

  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(errors::Is(status.error(), ErrInvalidPassword));
  EXPECT_TRUE(status.error().SameAs(ErrInvalidPassword)) << "passed on unchanged: " << status.error().message();
  // The output folder is created before the archive is opened, so it exists. It is empty because
  // the first entry already fails the password check, before even its "data" folder is made.
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(ListTree(out).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Writers, AesWritersTest,
    ::testing::Values(
        Writer{"SevenZip",
               [](const fs::path& src, const fs::path& zip, const std::string& password) {
                 // The path is absolute because Run7z works inside src, which keeps the entry
                 // names relative.
                 const std::string zip_path = zip.string();
                 // Named files (no folder entries) first, so the archive opens with an encrypted file.
                 ASSERT_EQ(archiver_test::Run7z({"a", "-tzip", "-mx5", "-mem=AES256", "-p" + password, zip_path,
                                                 "data/instance.json", "data/group.json"},
                                                src),
                           0);
                 // A second call on the same archive adds to it. Compression is chosen per call,
                 // so this is how one archive gets both deflated and stored entries.
                 ASSERT_EQ(archiver_test::Run7z({"a", "-tzip", "-mx0", "-mem=AES256", "-p" + password, zip_path,
                                                 "vpack"},
                                                src),
                           0);
               }},
        Writer{"Libarchive",
               [](const fs::path& src, const fs::path& zip, const std::string& password) {
                 // There is no entry for the "data/" folder, while "vpack/" has one, so extraction
                 // has to cope with both. group.json has no content and covers an encrypted file
                 // of length zero.
                 std::vector<FixtureEntry> entries{
                     {.name = "data/instance.json", .content = ReadFile(src / "data/instance.json")},
                     {.name = "data/group.json"},
                     {.name = "vpack/", .kind = Kind::kFolder},
                     {.name = "vpack/zncore/1.2/package.bin",
                      .content = ReadFile(src / "vpack/zncore/1.2/package.bin"),
                      .stored = true},
                     {.name = "vpack/données é.txt", .content = "accents\n"}};
                 WriteZip(zip, entries, password);
               }}),
    [](const auto& writer) { return std::string(writer.param.name); });

TEST(UnzipTest, TamperedCiphertextFailsAuthenticationAndLeavesNoFile) {
  TempFolder tmp;
  // Larger than one copy block, so part of it has reached disk when the
  // authentication code is found wrong at the end.
  WriteFile(tmp / "src" / "blob.bin", archiver_test::RandomBytes(900 * 1024, 11));
  WriteFile(tmp / "src" / "later.txt", "later");
  // Stored with -mx0 on purpose: in deflated data a changed byte could break decompression first
  // and hide the authentication error. The flipped byte lies 18 + 460,800 = 460,818 bytes into the
  // data of an entry of 921,600 bytes.
  ASSERT_EQ(archiver_test::Run7z({"a", "-tzip", "-mx0", "-mem=AES256", "-p" + kPassword, "../a.zip", "blob.bin",
                                  "later.txt"},
                                 tmp / "src"),
            0);
  // Past the 16-byte salt and the 2-byte password check, in the middle of the data.
  archiver_test::FlipByte(tmp / "a.zip", archiver_test::FirstEntryDataOffset(tmp / "a.zip") + 18 + 450 * 1024);

  auto status = MakeUnzipper().Unzip((tmp / "a.zip").string(), (tmp / "out").string());

  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().SameAs(ErrAuthentication)) << status.error().message();
  // Neither the half-written blob.bin nor later.txt may be there: the partial file is removed and
  // extraction stops at the failed entry.
  EXPECT_TRUE(ListTree(tmp / "out").empty());
}

// Archives that are broken in one way each, and the named error each gives.
TEST(UnzipTest, BrokenArchivesGiveTheirNamedError) {
  const std::string content = "hello, this is the content of a plain entry";
  // Written without a password and without compression, so the content appears in the archive byte
  // for byte and a patch has a predictable effect.
  const auto plain_stored = [&](const fs::path& zip) {
    WriteZip(zip, {{.name = "a.txt", .content = content, .stored = true}});
  };
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const errors::Error& expected;
    // True when the archive cannot even be opened, which adds a prefix with the path. An error met
    // later, at an entry, comes back as it is.
    bool wrapped_by_open;
  } cases[] = {
      {"crc mismatch of a plain entry",
       [&](const fs::path& zip) {
         plain_stored(zip);
         // Changes the comma after "hello". The length stays right, so only the checksum can
         // reveal it.
         archiver_test::FlipByte(zip, archiver_test::FirstEntryDataOffset(zip) + 5);
       },
       ErrChecksum, false},
      {"imploded entry",
       [&](const fs::path& zip) {
         plain_stored(zip);
         // The compression method is a two-byte little-endian number at offset 8 of a local header
         // and at offset 10 of a central record; 6 means imploded. Both are changed so that they
         // agree. The explicit length of 2 is needed because the string would otherwise end at the
         // zero byte.
         archiver_test::PatchBytes(zip, 8, std::string("\x06\x00", 2));
         archiver_test::PatchBytes(zip, archiver_test::CentralDirectoryOffset(zip) + 10, std::string("\x06\x00", 2));
       },
       ErrAlgorithm, false},
      {"local header without its signature",
       [&](const fs::path& zip) {
         plain_stored(zip);
         // The central directory is still intact, so the archive opens and the damage is found
         // only on reaching the entry. That is why no prefix is expected.
         archiver_test::PatchBytes(zip, 0, "XXXX");
       },
       ErrFormat, false},
      {"empty file", [](const fs::path& zip) { WriteFile(zip, ""); }, ErrFormat, true},
      {"text file", [](const fs::path& zip) { WriteFile(zip, "metadata: not a zip\n"); }, ErrFormat, true},
      {"zip cut in half",
       [&](const fs::path& zip) {
         // Random bytes hardly compress, so the cut falls well inside the entry. The directory at
         // the end of the file is lost, and with it the means to open the archive.
         WriteZip(zip, {{.name = "a.txt", .content = archiver_test::RandomBytes(4096, 3)}});
         fs::resize_file(zip, fs::file_size(zip) / 2);
       },
       ErrFormat, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    const fs::path zip = tmp / "broken.zip";
    c.make(zip);

    auto status = MakeUnzipper().Unzip(zip.string(), (tmp / "out").string());

    ASSERT_FALSE(status.has_value());
    // Checked in both cases. The branches below then tell a wrapped error, compared by its full
    // text, from one passed on unchanged.
    EXPECT_TRUE(errors::Is(status.error(), c.expected)) << status.error().message();
    if (c.wrapped_by_open) {
      EXPECT_EQ(status.error().message(), "open zip reader " + zip.string() + ": " + c.expected.message());
    } else {
      EXPECT_TRUE(status.error().SameAs(c.expected)) << status.error().message();
    }
    EXPECT_TRUE(ListTree(tmp / "out").empty());
  }
}

// Entries made by 7-Zip with an encryption or a compression that extraction
// refuses: the entry fails with its named error before any of it is written,
// the entries before it stay.
TEST(UnzipTest, RefusedEncryptionsAndMethodsWriteNothingOfTheEntry) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    // The password used for extraction, not for packing. Empty means that the archive is packed
    // without encryption.
    std::string password;
    const errors::Error& expected;
  } cases[] = {
      {"old ZIP encryption, right password", {"-mem=ZipCrypto", "-mm=Deflate"}, kPassword, ErrDecryption},
      {"old ZIP encryption, wrong password", {"-mem=ZipCrypto", "-mm=Deflate"}, "not the password", ErrDecryption},
      {"old ZIP encryption of a stored entry", {"-mem=ZipCrypto", "-mm=Copy"}, kPassword, ErrDecryption},
      {"bzip2", {"-mm=BZip2"}, "", ErrAlgorithm},
      {"LZMA", {"-mm=LZMA"}, "", ErrAlgorithm},
      {"bzip2 under AES", {"-mem=AES256", "-mm=BZip2"}, kPassword, ErrAlgorithm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    WriteFile(tmp / "src" / "first.txt", "plain and stored");
    WriteFile(tmp / "src" / "second.txt", archiver_test::CompressibleText(300 * 1024));
    // A separate call, because first.txt must stay plain and stored whatever options the case adds
    // for second.txt.
    ASSERT_EQ(archiver_test::Run7z({"a", "-tzip", "-mm=Copy", "../a.zip", "first.txt"}, tmp / "src"), 0);
    std::vector<std::string> args = {"a", "-tzip"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Packing uses kPassword even if the case extracts with another one. Old ZIP encryption gives
    // ErrDecryption for the right and the wrong password alike, so it is refused as such and not
    // by testing the password.
    if (!c.password.empty()) args.push_back("-p" + kPassword);
    args.insert(args.end(), {"../a.zip", "second.txt"});
    ASSERT_EQ(archiver_test::Run7z(args, tmp / "src"), 0);

    // The unzipper refuses a blank password, so unencrypted cases still need one; it has no effect
    // on plain entries.
    const std::string password = c.password.empty() ? kPassword : c.password;
    auto status = MakeUnzipper(password).Unzip((tmp / "a.zip").string(), (tmp / "out").string());

    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(status.error().SameAs(c.expected)) << status.error().message();
    // first.txt was complete before the refused entry was reached and is kept. An empty second.txt
    // would fail this check too.
    EXPECT_EQ(ListTree(tmp / "out"), std::vector<std::string>{"first.txt"});
  }
}

// A local header that names another method than its central record: the
// entry is judged by both, since libarchive decodes by the local one.
TEST(UnzipTest, ALocalHeaderDisagreeingWithItsCentralRecordIsRefused) {
  // WriteZip makes both headers say "stored". After the patch the central record still does, so a
  // check of that record alone would let the entry through.
  TempFolder tmp;
  const fs::path zip = tmp / "a.zip";
  WriteZip(zip, {{.name = "a.txt", .content = "hello", .stored = true}});
  archiver_test::PatchBytes(zip, 8, std::string("\x0c\x00", 2));  // bzip2, in the local header only

  auto status = MakeUnzipper().Unzip(zip.string(), (tmp / "out").string());

  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().SameAs(ErrAlgorithm)) << status.error().message();
  EXPECT_TRUE(ListTree(tmp / "out").empty());
}

TEST(UnzipTest, MissingSourceFailsAfterCreatingTheFolder) {
  TempFolder tmp;
  const std::string missing = (tmp / "missing.zip").string();

  auto status = MakeUnzipper().Unzip(missing, (tmp / "out").string());

  ASSERT_FALSE(status.has_value());
  // The path appears twice because the unzipper's own prefix is put in front of the message from
  // opening the file.
  EXPECT_EQ(status.error().message(),
            "open zip reader " + missing + ": open " + missing + ": No such file or directory");
  EXPECT_TRUE(fs::is_directory(tmp / "out"));
}

TEST(UnzipTest, OutputFolderThatCannotBeCreated) {
  TempFolder tmp;
  // A regular file stands where the parent of the output folder should be, so the folder cannot be
  // made. The archive doesn't exist either, which shows that the folder comes first.
  WriteFile(tmp / "file", "a file where a folder should be");
  const std::string out = (tmp / "file" / "out").string();

  auto status = MakeUnzipper().Unzip((tmp / "a.zip").string(), out);

  ASSERT_FALSE(status.has_value());
  // Only the start is compared, since the reason after it comes from the system.
  EXPECT_TRUE(status.error().message().starts_with("create output folder " + out + ": ")) << status.error().message();
}

TEST(UnzipTest, FolderEntriesAndImplicitFolders) {
  TempFolder tmp;
  // "data/" and "empty/" have folder entries of their own, while the folders above p.bin exist
  // only as part of its name and must be created for it.
  WriteZip(tmp / "a.zip", {{.name = "data/", .kind = Kind::kFolder},
                           {.name = "data/instance.json", .content = "{}"},
                           {.name = "vpack/kiosk/1.0/p.bin", .content = "p"},
                           {.name = "empty/", .kind = Kind::kFolder}});

  ASSERT_TRUE(MakeUnzipper().Unzip((tmp / "a.zip").string(), (tmp / "out").string()));

  EXPECT_EQ(ListTree(tmp / "out"),
            (std::vector<std::string>{"data/", "data/instance.json", "empty/", "vpack/", "vpack/kiosk/",
                                      "vpack/kiosk/1.0/", "vpack/kiosk/1.0/p.bin"}));
}

// A name that leaves the output folder is refused before anything is written
// for it; entries before it stay, entries after it are not reached.
TEST(UnzipTest, EntriesLeavingTheFolderAreRefused) {
  const struct {
    std::string name;
    Kind kind;
  } cases[] = {
      {"../evil.txt", Kind::kFile},
      {"a/../../evil.txt", Kind::kFile},
      {"./../outside/evil.txt", Kind::kFile},
      {"data/../../../evil.txt", Kind::kFile},
      {"ABSOLUTE/outside/evil.txt", Kind::kFile},
      {"../outside/evil/", Kind::kFolder},
      {"a/..", Kind::kFile},  // names the output folder itself
  };
  for (const auto& c : cases) {
    TempFolder tmp;
    std::string name = c.name;
    // Cuts off the 8 letters of "ABSOLUTE" and puts the temporary folder in front, whose path is
    // known only at run time.
    if (name.starts_with("ABSOLUTE")) name = tmp.path().string() + name.substr(8);  // "/tmp/.../outside/evil.txt"
    SCOPED_TRACE(name);
    // Must exist, so that a write into it would succeed and be seen; otherwise an escape could
    // fail merely for lack of a folder.
    fs::create_directory(tmp / "outside");
    WriteZip(tmp / "a.zip", {{.name = "ok.txt", .content = "ok"},
                             {.name = name, .content = "owned", .kind = c.kind},
                             {.name = "after.txt", .content = "after"}},
             kPassword);

    auto status = MakeUnzipper().Unzip((tmp / "a.zip").string(), (tmp / "out").string());

    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(errors::Is(status.error(), ErrEntryOutsideFolder));
    // The message holds the name in quoted form, so control characters in it could not break up a
    // log line.
    EXPECT_NE(status.error().message().find(QuoteName(name)), std::string::npos) << status.error().message();
    // Lists the whole temporary folder, not only the output, to catch a file written beside it:
    // "../evil.txt" would turn up as "evil.txt" here. ok.txt remains and after.txt is missing,
    // because extraction stops at the refused entry.
    EXPECT_EQ(ListTree(tmp.path()), (std::vector<std::string>{"a.zip", "out/", "out/ok.txt", "outside/"}));
  }
}

// Symbolic-link entries become plain files holding the link's text, so no
// later entry can be written through them.
TEST(UnzipTest, SymlinkEntriesAreNeverCreatedAsLinks) {
  TempFolder tmp;
  fs::create_directory(tmp / "outside");
  // The first link would lead from the output folder to "outside". Were it created as a link, the
  // third entry would be written there as escape.txt.
  WriteZip(tmp / "a.zip", {{.name = "link", .content = "../outside", .kind = Kind::kSymlink},
                           {.name = "abs", .content = "/etc/passwd", .kind = Kind::kSymlink},
                           {.name = "link/escape.txt", .content = "owned"}});

  auto status = MakeUnzipper().Unzip((tmp / "a.zip").string(), (tmp / "out").string());

  // The failure comes from the third entry: "link" is now a plain file and cannot serve as its
  // parent folder.
  ASSERT_FALSE(status.has_value());
  EXPECT_NE(status.error().message().find("failed to create parent directories"), std::string::npos)
      << status.error().message();
  ASSERT_TRUE(IsRegularFile(tmp / "out" / "link"));
  EXPECT_EQ(ReadFile(tmp / "out" / "link"), "../outside");
  ASSERT_TRUE(IsRegularFile(tmp / "out" / "abs"));
  EXPECT_EQ(ReadFile(tmp / "out" / "abs"), "/etc/passwd");
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
}

// Links already in the output folder are not followed either.
TEST(UnzipTest, ExistingLinksInTheFolderAreNotFollowed) {
  // The first name passes through a linked folder and the second is itself a link to a file, so
  // both the parents and the last part of a path are covered.
  for (const std::string entry : {"data/x.txt", "file.txt"}) {
    SCOPED_TRACE(entry);
    TempFolder tmp;
    WriteFile(tmp / "outside" / "target.txt", "keep");
    fs::create_directories(tmp / "out");
    fs::create_directory_symlink(tmp / "outside", tmp / "out" / "data");
    fs::create_symlink(tmp / "outside" / "target.txt", tmp / "out" / "file.txt");
    // No password is used, so the entry has no encryption to fail on and the existing link is the
    // only obstacle.
    WriteZip(tmp / "a.zip", {{.name = entry, .content = "owned"}});

    auto status = MakeUnzipper().Unzip((tmp / "a.zip").string(), (tmp / "out").string());

    ASSERT_FALSE(status.has_value());
    // With a followed link, the first name would add x.txt here and the second would replace
    // "keep" in target.txt; the two checks cover one case each.
    EXPECT_EQ(ListTree(tmp / "outside"), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(ReadFile(tmp / "outside" / "target.txt"), "keep");
  }
}

// Files are written while later entries are already being read. A file
// that cannot be created still ends the extraction with its own failure,
// not with the one a later entry gives, even when the reader has reached
// that entry first: here the entry before it is written into a named pipe
// that is read only after a pause, and meanwhile the reader goes on.
TEST(UnzipTest, AFileThatCannotBeCreatedFailsBeforeALaterEntry) {
  TempFolder tmp;
  // More than a pipe holds, so that writing it waits for the pipe's reader.
  const std::string held_content = archiver_test::RandomBytes(300 * 1024, 9);
  WriteZip(tmp / "a.zip",
           {{.name = "a", .content = "a file"},
            {.name = "held", .content = held_content, .stored = true},
            {.name = "a/b.txt", .content = "b"},
            {.name = "../evil.txt", .content = "owned"}},
           kPassword);
  const fs::path out = tmp / "out";
  fs::create_directory(out);
  ASSERT_EQ(::mkfifo((out / "held").c_str(), 0600), 0);
  std::string held;
  std::thread drain([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream pipe(out / "held", std::ios::binary);
    held.assign(std::istreambuf_iterator<char>(pipe), {});
  });

  auto status = MakeUnzipper().Unzip((tmp / "a.zip").string(), out.string());
  drain.join();

  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(),
            "failed to create parent directories: open " + (out / "a").string() + ": Not a directory");
  EXPECT_TRUE(held == held_content) << "the pipe got " << held.size() << " bytes";
  EXPECT_EQ(ListTree(out), (std::vector<std::string>{"a", "held"}));
}

// A file that cannot be written in full is removed, and nothing after it is
// created, although the reader is ahead of the writer.
TEST(UnzipTest, AFileThatCannotBeWrittenInFullIsRemoved) {
  constexpr rlim_t kFileSizeLimit = 1 << 20;
  TempFolder tmp;
  WriteZip(tmp / "a.zip",
           {{.name = "small.txt", .content = "small"},
            {.name = "big.bin", .content = archiver_test::RandomBytes(3 * kFileSizeLimit, 5), .stored = true},
            {.name = "later.txt", .content = "later"},
            {.name = "../evil.txt", .content = "owned"}},
           kPassword);
  const fs::path out = tmp / "out";

  // Over the limit, write fails with EFBIG instead of raising SIGXFSZ.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto saved_signal = std::signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limited = {kFileSizeLimit, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto status = MakeUnzipper().Unzip((tmp / "a.zip").string(), out.string());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_signal);

  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "write " + (out / "big.bin").string() + ": File too large");
  EXPECT_EQ(ListTree(out), std::vector<std::string>{"small.txt"});
}

// The folder of the file written last is kept open for the next file: files
// that alternate between folders, at several depths, still land each in its
// own.
TEST(UnzipTest, FilesAlternatingBetweenFoldersLandInTheirOwn) {
  TempFolder tmp;
  const std::vector<std::string> names = {"d1/x", "d2/x", "d1/y", "top", "d1/sub/x", "d1/z", "d2/x2"};
  std::vector<FixtureEntry> entries;
  for (const std::string& name : names) entries.push_back({.name = name, .content = "content of " + name});
  WriteZip(tmp / "a.zip", entries, kPassword);

  ASSERT_TRUE(MakeUnzipper().Unzip((tmp / "a.zip").string(), (tmp / "out").string()));

  for (const std::string& name : names) EXPECT_EQ(ReadFile(tmp / "out" / name), "content of " + name) << name;
  EXPECT_EQ(ListTree(tmp / "out"), (std::vector<std::string>{"d1/", "d1/sub/", "d1/sub/x", "d1/x", "d1/y", "d1/z",
                                                             "d2/", "d2/x", "d2/x2", "top"}));
}

std::string Nested(std::size_t folders) {
  std::string path;
  for (std::size_t i = 0; i < folders; ++i) path += "d/";
  return path;
}

// The depth limit counts the folders an entry needs below the output folder;
// one past it is refused before anything is made for that entry.
TEST(UnzipTest, EntriesNestedPastTheLimitAreRefused) {
  const struct {
    std::string name;
    Kind kind;
    bool refused;
  } cases[] = {
      {Nested(kMaxFolderDepth) + "f.txt", Kind::kFile, false},
      {Nested(kMaxFolderDepth), Kind::kFolder, false},
      {Nested(kMaxFolderDepth + 1) + "f.txt", Kind::kFile, true},
      {Nested(kMaxFolderDepth + 1), Kind::kFolder, true},
      {Nested(1100) + "f.txt", Kind::kFile, true},
      // Cleaned first: ".." takes a level back.
      {Nested(kMaxFolderDepth + 1) + "../f.txt", Kind::kFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    TempFolder tmp;
    WriteZip(tmp / "a.zip", {{.name = c.name, .content = "x", .kind = c.kind}});

    auto status = MakeUnzipper().Unzip((tmp / "a.zip").string(), (tmp / "out").string());

    if (!c.refused) {
      EXPECT_TRUE(status.has_value()) << status.error().message();
      continue;
    }
    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(errors::Is(status.error(), ErrEntryTooDeep)) << status.error().message();
    EXPECT_EQ(ListTree(tmp / "out"), std::vector<std::string>{});
  }
}

// A closed gate stops an extraction at its next change: nothing is written
// once it is closed, whichever step the extraction is at.
TEST(UnzipTest, AClosedWriteGateStopsTheExtraction) {
  TempFolder tmp;
  WriteZip(tmp / "a.zip", {{.name = "data/a.json", .content = "a"}}, kPassword);
  fsutil::WriteGate gate;
  auto unzipper = NewPasswordProtectedUnzipper(kPassword, &gate);
  ASSERT_TRUE(unzipper);
  ASSERT_TRUE(unzipper->Unzip((tmp / "a.zip").string(), (tmp / "first").string()));
  gate.Close();

  auto status = unzipper->Unzip((tmp / "a.zip").string(), (tmp / "second").string());

  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(errors::Is(status.error(), ErrExtractionStopped)) << status.error().message();
  EXPECT_FALSE(fs::exists(tmp / "second"));
  EXPECT_EQ(ListTree(tmp / "first"), (std::vector<std::string>{"data/", "data/a.json"}));
}

}  // namespace
}  // namespace archiver
