// Reading a file line by line.

#include "commons/fsutil/line_scanner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace fsutil {
namespace {

TEST(LineScanner, SplitsAtLineFeedsAndDropsOneCarriageReturnBeforeThem) {
  auto folder = testsupport::ScratchDir::Create("line_scanner");
  ASSERT_TRUE(folder.has_value()) << folder.error().message();
  const std::string path = (*folder)->File("lines.txt");
  std::ofstream(path, std::ios::binary) << "a\r\nb\n\r\n\r\r\nlast\r";
  auto scanner = LineScanner::Open(path, 64 * 1024);
  ASSERT_TRUE(scanner.has_value()) << scanner.error().message();
  std::vector<std::string> lines;
  for (;;) {
    auto line = scanner->Next();
    ASSERT_TRUE(line.has_value()) << line.error().message();
    if (!line->has_value()) break;
    lines.emplace_back(**line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "\r", "last"}));
}

}  // namespace
}  // namespace fsutil
