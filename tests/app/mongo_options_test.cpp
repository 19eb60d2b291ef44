/*
 * Tests NewMongoOptions, which takes the database password from TULP/mongodb-vx/mongod.properties
 * below the current working folder and fills in the remaining connection settings. The fixture
 * moves the process into a temporary folder, and a test then writes the properties file or leaves
 * it out before checking the options or the error text. The working folder and the environment
 * belong to the whole process, so they have to be restored after each test.
 */
#include "app/mongo_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace app {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh, empty working folder.
class NewMongoOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "vx8-mongo-options-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the folder before deleting it; otherwise the process would stand in a folder that no
    // longer exists and the next current_path() would fail.
    fs::current_path(previous_);
    fs::remove_all(dir_);
    // ReaderErrorsComeBackUnchanged needs this variable to be absent, so the value set by another
    // test must not outlive it.
    unsetenv("VX8_TEST_DB_PASSWORD");
  }
  void WriteProperties(const std::string& text) {
    fs::create_directories(dir_ / "TULP" / "mongodb-vx");
    std::ofstream(dir_ / "TULP" / "mongodb-vx" / "mongod.properties") << text;
  }

  fs::path previous_;
  fs::path dir_;
};

TEST_F(NewMongoOptionsTest, ReadsPasswordAndFillsTheFixedFields) {
  setenv("VX8_TEST_DB_PASSWORD", "s3cr=t", 1);
  WriteProperties("# installation\nMONGOD_PORT=30001\nMONGOD_ADMIN_PASSWORD=${VX8_TEST_DB_PASSWORD}\n");
  auto mongo = NewMongoOptions();
  ASSERT_TRUE(mongo) << mongo.error().message();
  EXPECT_EQ(mongo->Host, "localhost:30001");
  EXPECT_EQ(mongo->AuthDatabase, "admin");
  EXPECT_EQ(mongo->User, "admin");
  EXPECT_EQ(mongo->Password, "s3cr=t");
  EXPECT_EQ(mongo->ReadPreference, "majority");
}

TEST_F(NewMongoOptionsTest, EmptyPasswordFailsNamingTheFile) {
  WriteProperties("MONGOD_ADMIN_PASSWORD=\n");
  auto mongo = NewMongoOptions();
  ASSERT_FALSE(mongo);
  // Built from current_path() and not from dir_, because the two can differ in spelling when the
  // temporary folder is reached through a symbolic link.
  const fs::path file = fs::current_path() / "TULP" / "mongodb-vx" / "mongod.properties";
  EXPECT_EQ(mongo.error().message(), "MONGOD_ADMIN_PASSWORD is empty in " + file.string());
}

TEST_F(NewMongoOptionsTest, MissingFileNamesTheFile) {
  auto mongo = NewMongoOptions();
  ASSERT_FALSE(mongo);
  const fs::path expected = fs::current_path() / "TULP" / "mongodb-vx" / "mongod.properties";
  EXPECT_EQ(mongo.error().message(), "open " + expected.string() + ": No such file or directory");
}

TEST_F(NewMongoOptionsTest, FileWithoutThePasswordKey) {
  WriteProperties("MONGOD_ADMIN_USER=admin\n");
  auto mongo = NewMongoOptions();
  ASSERT_FALSE(mongo);
  EXPECT_EQ(mongo.error().message(), "MONGOD_ADMIN_PASSWORD not found");
}

TEST_F(NewMongoOptionsTest, ReaderErrorsComeBackUnchanged) {
  WriteProperties("MONGOD_ADMIN_PASSWORD=${VX8_TEST_DB_PASSWORD}\n");
  auto mongo = NewMongoOptions();
  ASSERT_FALSE(mongo);
  const fs::path file = fs::current_path() / "TULP" / "mongodb-vx" / "mongod.properties";
  EXPECT_EQ(mongo.error().message(), file.string() +
                                         ":1: cannot expand ${VX8_TEST_DB_PASSWORD}: VX8_TEST_DB_PASSWORD is "
                                         "neither in the file nor in the environment");
}

TEST_F(NewMongoOptionsTest, UnreadableFileIsAnError) {
  fs::create_directories(dir_ / "TULP" / "mongodb-vx" / "mongod.properties");  // a folder, not a file
  auto mongo = NewMongoOptions();
  ASSERT_FALSE(mongo);
  EXPECT_NE(mongo.error().message().find("mongod.properties: Is a directory"), std::string::npos)
      << mongo.error().message();
}

}  // namespace
}  // namespace app
