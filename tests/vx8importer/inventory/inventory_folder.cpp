/*
 * Gives each test a scratch folder owned by the fixture and fills it with files and folders named
 * relative to its root.
 */
#include "inventory_folder.h"

#include <filesystem>
#include <fstream>

namespace vx8importer::testing {

void InventoryFolderTest::SetUp() {
  auto scratch = testsupport::ScratchDir::Create("inventory");
  ASSERT_TRUE(scratch) << scratch.error().message();
  scratch_ = std::move(*scratch);
  root_ = scratch_->path();
}

void InventoryFolderTest::WriteFile(const std::string& relative, const std::string& content) const {
  const auto path = std::filesystem::path(root_) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  // Closing flushes what is still buffered, so a write that fails only at that point also shows in
  // the stream state tested next.
  out.close();
  ASSERT_TRUE(out) << "write " << path;
}

void InventoryFolderTest::MakeFolder(const std::string& relative) const {
  std::filesystem::create_directories(std::filesystem::path(root_) / relative);
}

}  // namespace vx8importer::testing
