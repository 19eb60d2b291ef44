/*
 * Checks the two helpers that deal with names found in an archive. PathInsideFolder cleans a name
 * by its text alone and returns nothing if it would leave the folder; QuoteName makes a name fit
 * for a message.
 */
#include "common/archiver/entry_path.h"

#include <gtest/gtest.h>

namespace archiver {
namespace {

// In "a/b/../../c" the two dot pairs take back b and a, leaving "c". A name that cancels out
// completely gives ".", the folder itself, which counts as inside.
TEST(PathInsideFolderTest, CleansNamesThatStayInside) {
  const struct {
    const char* name;
    const char* relative;
  } cases[] = {
      {"data/instance.json", "data/instance.json"},
      {"data/", "data"},
      {"./data//x.json", "data/x.json"},
      {"a/../b.txt", "b.txt"},
      {"a/b/../../c", "c"},
      {"a/./b/", "a/b"},
      {"..a/b", "..a/b"},  // a name that merely begins with dots
      {"a..", "a.."},
      {"a\\..\\..\\x", "a\\..\\..\\x"},  // a backslash is part of a name on this host
      {"", "."},
      {"a/..", "."},
  };
  for (const auto& c : cases) {
    const auto relative = PathInsideFolder(c.name);
    ASSERT_TRUE(relative.has_value()) << c.name;
    EXPECT_EQ(*relative, c.relative) << c.name;
  }
}

// "a/b/../../../x" steps up three times after going down twice. An absolute name is refused even
// when it would clean up to something harmless.
TEST(PathInsideFolderTest, RefusesNamesThatLeave) {
  for (const char* name : {"../evil.txt", "..", "../", "a/../../x", "./../x", "a/b/../../../x", "/etc/x", "/",
                           "//etc/x", "/a/../x"}) {
    EXPECT_FALSE(PathInsideFolder(name).has_value()) << name;
  }
}

TEST(QuoteNameTest, EscapesWhatCouldForgeALogLine) {
  EXPECT_EQ(QuoteName("data/x.json"), "\"data/x.json\"");
  // The line feed becomes \x0a, so the name stays on one line; quotes and backslashes get a
  // backslash in front, so the closing quote is unambiguous.
  EXPECT_EQ(QuoteName("a\nlevel=error \"b\"\\"), "\"a\\x0alevel=error \\\"b\\\"\\\\\"");
}

}  // namespace
}  // namespace archiver
