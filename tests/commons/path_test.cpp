// Paths are joined with "/" and cleaned lexically.

#include "commons/pathutil/path.h"

#include <gtest/gtest.h>

namespace pathutil {
namespace {

TEST(PathTest, JoinCleansLexically) {
  EXPECT_EQ(JoinPath({"/tmp/w", "unzipped", "data"}), "/tmp/w/unzipped/data");
  EXPECT_EQ(JoinPath({"/tmp/w/", "/data/"}), "/tmp/w/data");
  EXPECT_EQ(JoinPath({"/tmp//w/./x/..", "vpack"}), "/tmp/w/vpack");
  EXPECT_EQ(JoinPath({"", "a", ""}), "a");
  EXPECT_EQ(JoinPath({"", ""}), "");
  EXPECT_EQ(JoinPath({"/", "..", "a"}), "/a");
  EXPECT_EQ(JoinPath({"a", "../../b"}), "../b");
  EXPECT_EQ(CleanPath(""), ".");
  EXPECT_EQ(CleanPath("a/.."), ".");
  EXPECT_EQ(CleanPath("//"), "/");
  EXPECT_EQ(CleanPath("../../x/./y//"), "../../x/y");
}

}  // namespace
}  // namespace pathutil
