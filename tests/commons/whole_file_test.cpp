// Small files read whole, within their reader's limit.

#include "commons/fsutil/whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "scratch_dir.h"

namespace fsutil {
namespace {

TEST(ReadWholeFile, TakesAFileUpToItsLimitAndRefusesOneByteMore) {
  auto folder = testsupport::ScratchDir::Create("whole_file");
  ASSERT_TRUE(folder.has_value()) << folder.error().message();
  const struct {
    std::string name;
    std::string path;
    std::string content;  // written to `path` when it is in the folder
    std::string error;    // "" when the read succeeds
  } cases[] = {
      {"empty", (*folder)->File("empty"), "", ""},
      {"at the limit", (*folder)->File("at"), std::string(100, 'a'), ""},
      {"one byte over", (*folder)->File("over"), std::string(101, 'a'),
       (*folder)->File("over") + ": file too large: 101 bytes, the limit is 100 bytes"},
      // No size to look at beforehand: the reading stops past the limit.
      {"endless", "/dev/zero", "", "/dev/zero: file too large: 4096 bytes, the limit is 100 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path.starts_with((*folder)->path())) std::ofstream(c.path, std::ios::binary) << c.content;
    const auto text = ReadWholeFile(c.path, 100, FileTooLargeText(c.path, 100));
    if (c.error.empty()) {
      ASSERT_TRUE(text.has_value()) << text.error().message();
      EXPECT_EQ(*text, c.content);
    } else {
      ASSERT_FALSE(text.has_value());
      EXPECT_EQ(text.error().message(), c.error);
      EXPECT_TRUE(errors::Is(text.error(), ErrFileTooLarge));
    }
  }
  const auto missing = ReadWholeFile((*folder)->File("missing"), 100, FileTooLargeText("missing", 100));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(errors::IsNotFound(missing.error())) << missing.error().message();
}

}  // namespace
}  // namespace fsutil
