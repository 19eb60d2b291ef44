/*
 * Checks where the archive password is taken from, which sources are refused or warned about, and
 * how a password file is read. The fixture gives each test a temporary folder and clears the
 * environment variable before and after, because the variable belongs to the whole process and
 * would carry over between tests. FakePrompt stands in for the terminal and counts how often it is
 * asked.
 */
#include "app/archive_password.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "log_capture.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class ArchivePasswordTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vx8-password-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so dir_ can be set only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    unsetenv(kArchivePasswordVariable);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    unsetenv(kArchivePasswordVariable);
  }

  std::string WriteFile(const std::string& name, const std::string& text, fs::perms perms = fs::perms::owner_read) {
    const fs::path path = dir_ / name;
    // The stream is a temporary, so the text is written and the file closed before the permissions
    // change. Binary mode keeps the "\r\n" a test passes in. By default the file ends up readable
    // by its owner only, so a second write to the same name in one test would normally fail.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
    return path.string();
  }

  fs::path dir_;
};

// A prompt that answers `answer`, counting how often it is asked.
struct FakePrompt {
  // No value stands for a run without a terminal to ask at.
  std::optional<std::string> answer;
  int asked = 0;
  PasswordPrompt Get() {
    // The function captures this object, so the FakePrompt must stay alive and in place while the
    // function is in use.
    return [this]() -> Result<std::optional<std::string>> {
      ++asked;
      return answer;
    };
  }
};

TEST_F(ArchivePasswordTest, TheFirstSourceFoundWins) {
  // The carriage return and the second line are there to be dropped: the value expected below is
  // just "from-file".
  const std::string file = WriteFile("pass", "from-file\r\nsecond line\n");
  struct Case {
    std::string name;
    CommandLine command_line;
    std::optional<std::string> environment;
    std::optional<std::string> prompt_answer;
    std::string value;
    std::string source;
    bool asks;
  };
  // The first three cases also offer the sources that rank lower, so they prove the order and not
  // just that a source works. In the last one, finding no password is a success with an empty
  // value and the source "none", not an error.
  for (const Case& c : std::vector<Case>{
           {"file over the environment", {.encryption_password_file = file}, "from-env", "typed", "from-file",
            "-encryptionPasswordFile " + file, false},
           {"option over the environment", {.encryption_password = "from-option"}, "from-env", "typed",
            "from-option", "-encryptionPassword", false},
           {"environment over the prompt", {}, "from-env", "typed", "from-env", "VX8_ENCRYPTION_PASSWORD", false},
           {"the prompt last", {}, std::nullopt, "typed", "typed", "the prompt", true},
           {"an empty variable counts as none", {}, "", "typed", "typed", "the prompt", true},
           {"no terminal, no password", {}, std::nullopt, std::nullopt, "", "none", true},
       }) {
    SCOPED_TRACE(c.name);
    // The variable is set or removed in every round; otherwise the value of the previous case
    // would still be there.
    if (c.environment) {
      setenv(kArchivePasswordVariable, c.environment->c_str(), 1);
    } else {
      unsetenv(kArchivePasswordVariable);
    }
    FakePrompt prompt{c.prompt_answer};
    const auto password = ReadArchivePassword(c.command_line, prompt.Get());
    ASSERT_TRUE(password) << password.error().message();
    EXPECT_EQ(password->value, c.value);
    EXPECT_EQ(password->source, c.source);
    // The count shows that the prompt is left alone when an earlier source gave the password, and
    // is asked just once otherwise.
    EXPECT_EQ(prompt.asked, c.asks ? 1 : 0);
  }
}

TEST_F(ArchivePasswordTest, BothOptionsAreRefused) {
  const CommandLine command_line{.encryption_password = "a", .encryption_password_file = WriteFile("pass", "b\n")};
  // The file is readable and holds a password, so the refusal can only come from giving both
  // options. No prompt is passed, as none should be needed.
  const auto password = ReadArchivePassword(command_line, nullptr);
  ASSERT_FALSE(password);
  EXPECT_EQ(password.error().message(),
            "give the archive password with -encryptionPassword or -encryptionPasswordFile, not both");
}

TEST_F(ArchivePasswordTest, WarnsAboutTheCommandLineAndAFileOthersCanRead) {
  const std::string shared = WriteFile("shared", "pw\n", fs::perms::owner_read | fs::perms::group_read);
  const std::string own = WriteFile("own", "pw\n");
  struct Case {
    CommandLine command_line;
    std::string warning;  // empty: none
  };
  for (const Case& c : std::vector<Case>{
           {{.encryption_password = "pw"},
            "The archive password was given with -encryptionPassword, which other users of the host may see: use "
            "-encryptionPasswordFile or VX8_ENCRYPTION_PASSWORD instead"},
           {{.encryption_password_file = shared},
            "The archive password file can be read by other users: make it readable by its owner only (chmod 600)"},
           {{.encryption_password_file = own}, ""},
       }) {
    // A failing ASSERT_TRUE in here leaves only the lambda; the checks below still run on the
    // lines captured.
    const auto lines = testsupport::CaptureLogLines([&] { ASSERT_TRUE(ReadArchivePassword(c.command_line, nullptr)); });
    if (c.warning.empty()) {
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    const auto line = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(line["level"], "warn");
    EXPECT_EQ(line["msg"], c.warning);
    // The quotes are part of the search: it finds the password as a whole JSON string, as in
    // {"value":"pw"}, and not the two letters inside a longer word.
    EXPECT_EQ(line.dump().find("\"pw\""), std::string::npos) << "the password in " << line;
  }
}

TEST_F(ArchivePasswordTest, PasswordFileFailuresNameTheFile) {
  // Text follows on the second line, so this also shows that an empty first line is an error and
  // not skipped.
  const std::string empty = WriteFile("empty", "\nnext line\n");
  const std::string long_line = WriteFile("long", std::string(kMaxArchivePasswordBytes + 1, 'p'));
  // The longest password allowed, with a line break that must not count towards the limit; the
  // file above is one byte over.
  const std::string longest = WriteFile("longest", std::string(kMaxArchivePasswordBytes, 'p') + "\n");
  const std::string missing = (dir_ / "missing").string();
  struct Case {
    std::string path;
    std::string error;
  };
  // The expected text spells out 4096 while the files are sized by kMaxArchivePasswordBytes, so
  // changing the constant means changing the text too.
  for (const Case& c : std::vector<Case>{
           {empty, empty + ": the first line is empty"},
           {long_line, long_line + ": the first line is longer than 4096 bytes"},
           {missing, "open " + missing + ": No such file or directory"},
       }) {
    const auto read = ReadPasswordFile(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().message(), c.error);
  }
  const auto read = ReadPasswordFile(longest);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->size(), kMaxArchivePasswordBytes);
}

}  // namespace
}  // namespace app
