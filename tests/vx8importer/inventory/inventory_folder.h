#pragma once

// A fixture holding an extracted backup's folder for the products importer
// ("data/instance.json", "data/group.json", "vpack/<product>"), fresh for each
// test and removed after it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scratch_dir.h"

namespace vx8importer::testing {

class InventoryFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // `content` as the file at `relative`, its folders made as needed.
  void WriteFile(const std::string& relative, const std::string& content) const;
  void MakeFolder(const std::string& relative) const;

  std::string root_;

 private:
  std::unique_ptr<testsupport::ScratchDir> scratch_;
};

}  // namespace vx8importer::testing
