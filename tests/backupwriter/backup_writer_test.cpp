// Runs vx8-backup-writer as a program and reads what it wrote the way the
// importer does: the backup into a work folder, then its "jzt.zip" into
// "unzipped".

#include <gtest/gtest.h>

#include "common/archiver/password_protected_unzipper.h"
#include "zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using archiver_test::EnvChange;
using archiver_test::ListTree;
using archiver_test::ProgramResult;
using archiver_test::ReadFile;
using archiver_test::TempFolder;
using archiver_test::WriteFile;

// Passed to the writer in its environment, and also the text a refusal must contain when no usable
// password was given.
const std::string kPasswordVariable = "VX8_BACKUP_PASSWORD";
const std::string kPassword = "backup pass phrase";
// Plain text that must never show in an archive's bytes.
const std::string kSecretSetting = "{\"smtpPassword\":\"plain-text-marker-8c1f\"}";

// The program starts in working_dir, so the relative paths in args, such as "src" and
// "backup.zip", resolve inside the test's own temporary folder.
ProgramResult RunWriter(const std::vector<std::string>& args, const fs::path& working_dir,
                        const std::vector<EnvChange>& env) {
  // The program's own path goes first, as argv[0]; the caller's arguments follow it.
  std::vector<std::string> argv{BACKUP_WRITER};
  argv.insert(argv.end(), args.begin(), args.end());
  return archiver_test::RunProgram(argv, working_dir, env);
}

// Creating the unzipper can fail as well as extracting; both errors reach the caller through the
// one Status.
Status Unzip(const fs::path& zip, const fs::path& out, const std::string& password) {
  auto unzipper = archiver::NewPasswordProtectedUnzipper(password);
  if (!unzipper) return Fail(unzipper.error());
  return unzipper->Unzip(zip.string(), out.string());
}

// A backup source folder as the console lays it out.
void MakeSource(const fs::path& src) {
  WriteFile(src / "metadata.yml", "dataVersion: \"8.4\"\nproductVersion: \"8.4.1102\"\n");
  // Carries the marker that BothArchivesAreEncrypted looks for in the raw archive bytes.
  WriteFile(src / "jzt" / "data" / "settings.json", kSecretSetting);
  // 1536 * 1024 is 1,572,864 bytes, so the round trip covers a file of 1.5 MiB next to the empty
  // group.json below.
  WriteFile(src / "jzt" / "data" / "instance.json", archiver_test::CompressibleText(1536 * 1024));
  WriteFile(src / "jzt" / "data" / "group.json", "");
  WriteFile(src / "jzt" / "vpack" / "zncore" / "2.1.0" / "engine.bin", archiver_test::RandomBytes(300 * 1024, 5));
  // A name outside ASCII, which must come back unchanged for the tree comparison to hold.
  WriteFile(src / "jzt" / "vpack" / "kiosk" / "1.0" / "données.txt", "accents\n");
  // An empty folder: no file path implies it, so it survives only if the archive records the
  // folder itself.
  fs::create_directories(src / "jzt" / "vpack" / "qj5");
}

TEST(BackupWriterTest, WritesWhatTheImporterExtracts) {
  TempFolder tmp;
  MakeSource(tmp / "src");

  const ProgramResult run = RunWriter({"--source", "src", "--output", "backup.zip"}, tmp.path(),
                                      {{kPasswordVariable, kPassword}});

  ASSERT_EQ(run.exit_status, 0) << run.output;
  // The writer's output must not repeat the password, even on success.
  EXPECT_EQ(run.output.find(kPassword), std::string::npos);
  const fs::path work = tmp / "work";
  auto outer = Unzip(tmp / "backup.zip", work, kPassword);
  ASSERT_TRUE(outer.has_value()) << outer.error().message();
  // This has to run before the inner archive is extracted, because that creates "unzipped" inside
  // the same work folder and the listing would no longer match.
  EXPECT_EQ(ListTree(work), (std::vector<std::string>{"jzt.zip", "metadata.yml"}));
  EXPECT_EQ(ReadFile(work / "metadata.yml"), ReadFile(tmp / "src" / "metadata.yml"));

  auto inner = Unzip(work / "jzt.zip", work / "unzipped", kPassword);
  ASSERT_TRUE(inner.has_value()) << inner.error().message();
  const std::vector<std::string> tree = ListTree(tmp / "src" / "jzt");
  // Compares names, empty folders included, before any content. A mismatch ends the test here, so
  // the loop reads only files that exist on both sides.
  ASSERT_EQ(ListTree(work / "unzipped"), tree);
  for (const std::string& name : tree) {
    // Names ending in a slash have no content to compare.
    if (name.ends_with('/')) continue;
    // Comparing inside EXPECT_TRUE keeps a failure down to the file's name; EXPECT_EQ would print
    // both contents, up to 1.5 MiB each.
    EXPECT_TRUE(ReadFile(work / "unzipped" / name) == ReadFile(tmp / "src" / "jzt" / name)) << name;
  }
}

TEST(BackupWriterTest, BothArchivesAreEncrypted) {
  TempFolder tmp;
  MakeSource(tmp / "src");
  ASSERT_EQ(RunWriter({"--source", "src", "--output", "backup.zip"}, tmp.path(), {{kPasswordVariable, kPassword}})
                .exit_status,
            0);
  // The loop below also opens work/jzt.zip, which exists only after this extraction.
  ASSERT_TRUE(Unzip(tmp / "backup.zip", tmp / "work", kPassword).has_value());

  for (const fs::path& zip : {tmp / "backup.zip", tmp / "work" / "jzt.zip"}) {
    SCOPED_TRACE(zip.filename().string());
    EXPECT_EQ(ReadFile(zip).find("plain-text-marker"), std::string::npos);
    // Each archive gets its own output folder, "wrong-backup.zip" or "wrong-jzt.zip", so what one
    // attempt leaves behind can't affect the other.
    auto wrong = Unzip(zip, tmp / ("wrong-" + zip.filename().string()), "another password");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_TRUE(errors::Is(wrong.error(), archiver::ErrInvalidPassword)) << wrong.error().message();
    // A second, independent reader agrees.
    EXPECT_EQ(archiver_test::Run7z({"t", "-p" + kPassword, zip.string()}, tmp.path()), 0);
    // 7z reads the password directly after -p, so this is a single argument and the space belongs
    // to the password.
    EXPECT_NE(archiver_test::Run7z({"t", "-panother password", zip.string()}, tmp.path()), 0);
  }
}

// A password file, when given, decides alone: "blank file" is refused although the environment
// holds a usable password. Only the line break at the end of the file is dropped, so " from file
// \r\n" gives " from file " with both blanks kept. A value of nothing but blanks counts as no
// password.
TEST(BackupWriterTest, PasswordComesFromTheFileOrTheEnvironment) {
  const struct {
    const char* name;
    std::optional<std::string> file_content;  // --password-file when set
    std::optional<std::string> env;
    std::optional<std::string> expected;  // the archive's password, or nullopt for a refusal
    std::string refusal_names;            // what the refusal message points the operator to
  } cases[] = {
      {"environment", std::nullopt, "from env", "from env", ""},
      {"file with line break", "from file\n", std::nullopt, "from file", ""},
      {"file keeps inner and outer blanks", " from file \r\n", std::nullopt, " from file ", ""},
      {"file wins over environment", "from file", "from env", "from file", ""},
      {"neither", std::nullopt, std::nullopt, std::nullopt, kPasswordVariable},
      {"blank environment", std::nullopt, " \t", std::nullopt, kPasswordVariable},
      {"blank file", "\n", "from env", std::nullopt, "password.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    MakeSource(tmp / "src");
    std::vector<std::string> args{"--source", "src", "--output", "backup.zip"};
    if (c.file_content) {
      WriteFile(tmp / "password.txt", *c.file_content);
      args.insert(args.end(), {"--password-file", "password.txt"});
    }

    const ProgramResult run = RunWriter(args, tmp.path(), {{kPasswordVariable, c.env}});

    // A refusal exits with 2, points to the source of the problem and creates no archive.
    if (!c.expected) {
      EXPECT_EQ(run.exit_status, 2) << run.output;
      EXPECT_NE(run.output.find(c.refusal_names), std::string::npos) << run.output;
      EXPECT_FALSE(fs::exists(tmp / "backup.zip"));
      continue;
    }
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // Extracting with the expected password is the proof of which one the writer used; a password
    // differing by one blank would fail here.
    auto extracted = Unzip(tmp / "backup.zip", tmp / "work", *c.expected);
    EXPECT_TRUE(extracted.has_value()) << extracted.error().message();
  }
}

// A source the writer can't archive fails with the path in the message, and
// the output is written whole or not at all: an existing file stays as it was.
TEST(BackupWriterTest, UnusableSourceLeavesTheOutputAlone) {
  const struct {
    const char* name;
    // Applied to a complete source from MakeSource, so each case has exactly one defect.
    std::function<void(const fs::path& src)> spoil;
    std::string named_path;
  } cases[] = {
      {"no metadata", [](const fs::path& src) { fs::remove(src / "metadata.yml"); }, "src/metadata.yml"},
      {"no jzt folder", [](const fs::path& src) { fs::remove_all(src / "jzt"); }, "src/jzt"},
      {"link below jzt",
       [](const fs::path& src) { fs::create_symlink("/etc/passwd", src / "jzt" / "vpack" / "zz-link"); },
       "src/jzt/vpack/zz-link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    MakeSource(tmp / "src");
    c.spoil(tmp / "src");
    // The old backup sits alone in its own folder, so the listing below would also show a
    // temporary file left beside it.
    WriteFile(tmp / "out" / "backup.zip", "previous backup");

    const ProgramResult run =
        RunWriter({"--source", "src", "--output", "out/backup.zip"}, tmp.path(), {{kPasswordVariable, kPassword}});

    // Status 1 marks a source that can't be archived; command line and password mistakes give 2.
    EXPECT_EQ(run.exit_status, 1) << run.output;
    // The path is expected as it was given on the command line, starting at the relative "src".
    EXPECT_NE(run.output.find(c.named_path), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos) << run.output;
    EXPECT_EQ(ListTree(tmp / "out"), std::vector<std::string>{"backup.zip"});
    EXPECT_EQ(ReadFile(tmp / "out" / "backup.zip"), "previous backup");
  }
}

// The lists lack --output, lack --source, carry a stray argument, and use a --password option. A
// valid password is in the environment each time, so the arguments alone cause the failure.
TEST(BackupWriterTest, CommandLineMistakesExitWithUsage) {
  TempFolder tmp;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--source", "src"},
           {"--output", "backup.zip"},
           {"--source", "src", "--output", "backup.zip", "extra"},
           {"--password", kPassword, "--source", "src", "--output", "backup.zip"},
       }) {
    const ProgramResult run = RunWriter(args, tmp.path(), {{kPasswordVariable, kPassword}});
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_NE(run.output.find("Usage of vx8-backup-writer"), std::string::npos) << run.output;
    // Matters most for the last list, where the password itself is an argument: the usage error
    // must not echo it.
    EXPECT_EQ(run.output.find(kPassword), std::string::npos) << run.output;
  }
}

}  // namespace
