/*
 * Runs the vpack importer against a local object store and checks three things together: the
 * objects stored, the counts returned and the log lines written. Each test builds a product folder
 * in a scratch directory, whose subfolders are the versions, and passes it with a product variant
 * to Import, which captures the log while the importer works. Objects are then read back through a
 * separate signed client. The store is shared and not emptied between tests, so a test that
 * expects a key to be missing relies on no other test uploading that key.
 */
#include "vx8importer/product/vpack/vpack_importer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/awss3/client.h"
#include "log_capture.h"
#include "object_store.h"
#include "signed_store.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vpack::Variant;

constexpr const char* kVpackBucket = "znvantor-vpack";
constexpr const char* kCoreBucket = "zncore";

// A fresh folder for one test's backup vpack folder, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp writes the generated name over the six X characters, so it needs a buffer it may
    // change, not a constant string.
    std::string pattern = (fs::temp_directory_path() / "vpack-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates missing parent folders, so a path like 1.0/deep/b.bin can be given directly. The
// temporary stream is closed at the end of the statement, which puts the content on disk before an
// import reads it.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// What one import leaves behind: the importer's own result and its log lines, parsed and in the
// order written.
struct Logged {
  Result<vx8importer::VpackOutcome> status;
  std::vector<ordered_json> lines;
};

class VpackImporterTest : public ::testing::Test {
 protected:
  // One store for all cases: moto takes seconds to start. Its buckets are
  // the installation's, "znvantor-vpack" and "zncore".
  static void SetUpTestSuite() {
    auto store = testsupport::ObjectStore::Start();
    ASSERT_TRUE(store) << store.error().message();
    store_ = std::move(*store);
  }
  static void TearDownTestSuite() { store_.reset(); }

  void SetUp() override { ASSERT_TRUE(store_) << "no object store"; }

  // The secret is a parameter so that a test can sign with a wrong one; endpoint, key identifier
  // and region stay those of the store.
  static awss3::Client NewClient(const std::string& secret) {
    auto client = awss3::NewAWSS3Client(store_->endpoint(), store_->access_key_id(), secret, store_->region());
    EXPECT_TRUE(client) << client.error().message();
    return std::move(*client);
  }

  // Runs the import of `folder` and collects its log lines.
  static Logged Import(const Variant& variant, const fs::path& folder,
                       const std::string& secret = store_->secret_access_key(),
                       vx8importer::Pass pass = vx8importer::Pass::kImport) {
    const awss3::Client client = NewClient(secret);
    Logged logged;
    vx8importer::ProgressMeter progress;
    // The capture is complete before the first line is parsed, so logged.status is already set
    // when the loop body runs.
    for (const std::string& line : testsupport::CaptureLogLines([&] {
           logged.status = vpack::VpackImporter(client, variant, pass).ImportVpack(folder.string(), progress);
         })) {
      logged.lines.push_back(ordered_json::parse(line));
    }
    return logged;
  }

  // The object's content, or "<status>: <answer>" when the store has none.
  static std::string Object(std::string_view bucket, const std::string& key) {
    // Reads with the store's correct secret and not through the client under test, so the check
    // also works after an import that was signed wrongly.
    const s3test::SignedStore moto(store_->moto_url(), store_->access_key_id(), store_->secret_access_key());
    auto object = moto.GetObject(std::string(bucket), key);
    return object ? object->body : object.error().message();
  }

  static std::unique_ptr<testsupport::ObjectStore> store_;
};

std::unique_ptr<testsupport::ObjectStore> VpackImporterTest::store_;

ordered_json SuccessLine(const std::string& version, const std::string& s3_base_key) {
  return {{"level", "info"}, {"msg", "Successfully uploaded vpack files to S3"}, {"version", version},
          {"s3BaseKey", s3_base_key}};
}

// The line's level, message and named fields, without time and caller.
ordered_json WithoutTimeAndCaller(ordered_json line) {
  line.erase("ts");
  line.erase("caller");
  return line;
}

std::vector<ordered_json> WithoutTimeAndCaller(const std::vector<ordered_json>& lines) {
  std::vector<ordered_json> out;
  for (const auto& line : lines) out.push_back(WithoutTimeAndCaller(line));
  return out;
}

// One row per product variant with the key prefix and bucket expected for it. Only ZNCORE goes to
// the "zncore" bucket. The other bucket is listed so that a test can show nothing was stored
// there. Tests pick rows by index, so the order counts.
const struct VariantCase {
  const char* name;
  Variant variant;
  std::string base;
  std::string bucket;
  std::string other_bucket;
} kVariants[] = {
    {"QJ4", vpack::kQJ4Variant, "kiosk/windows", kVpackBucket, kCoreBucket},
    {"QJ5", vpack::kQJ5Variant, "kiosk/linux", kVpackBucket, kCoreBucket},
    {"ZNCORE", vpack::kZnCoreVariant, "zncore/vpack/resources", kCoreBucket, kVpackBucket},
    {"ZNICAP", vpack::kZnIcapVariant, "znicap/vpack/resources", kVpackBucket, kCoreBucket},
};

TEST_F(VpackImporterTest, UploadsEveryFileOfEveryVersionUnderTheProductsBasePathAndBucket) {
  std::string binary = "\x00\x01\xff\r\n";
  binary.push_back('\0');
  binary += std::string(70'000, 'x');
  // Relative path in the folder → path in the key.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"5.2.0/a.bin", "a.bin"},
      {"5.2.0/engines/b.txt", "engines/b.txt"},
      {"5.2.0/engines/x/deep.txt", "engines/x/deep.txt"},
      {"5.2.0/win\\style.txt", "win/style.txt"},  // written on Windows
      {"5.3 beta/c.txt", "c.txt"},                // blanks in the version stay
  };
  for (const VariantCase& c : kVariants) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const fs::path product = scratch.path() / "vpack" / "product";
    // A plain file next to the version folders: it must add neither a log line nor anything to the
    // counts.
    WriteFile(product / "README.txt", "beside the version folders: not a vpack");
    // Each file begins with its own relative path, so no two contents are equal and an object
    // stored under the wrong key is noticed.
    for (const auto& [file, _] : files) WriteFile(product / file, file + binary);

    const Logged logged = Import(c.variant, product);

    ASSERT_TRUE(logged.status) << logged.status.error().message();
    // One line per version and not per file, in name order: the four files of 5.2.0 share a single
    // line.
    EXPECT_EQ(WithoutTimeAndCaller(logged.lines),
              (std::vector<ordered_json>{SuccessLine("5.2.0", c.base + "/5.2.0"),
                                         SuccessLine("5.3 beta", c.base + "/5.3 beta")}));
    std::uint64_t bytes = 0;
    for (const auto& [file, _] : files) bytes += file.size() + binary.size();
    EXPECT_EQ(logged.status->files, files.size());
    EXPECT_EQ(logged.status->bytes, bytes);
    EXPECT_EQ(logged.status->failed_folders, 0u);
    // For QJ4, "5.2.0/engines/b.txt" gives version "5.2.0" and key
    // "kiosk/windows/5.2.0/engines/b.txt". The version ends at the first forward slash, which also
    // holds for the name with the backslash.
    for (const auto& [file, key_path] : files) {
      const std::string version = file.substr(0, file.find('/'));
      const std::string key = c.base + "/" + version + "/" + key_path;
      EXPECT_EQ(Object(c.bucket, key), file + binary) << key;
      EXPECT_TRUE(Object(c.other_bucket, key).starts_with("404")) << key;
    }
  }
}

// A file that cannot be opened (a link to nothing) ends its version folder
// after the files before it in name order; the next version is uploaded.
TEST_F(VpackImporterTest, AFileThatCannotBeOpenedStopsOnlyItsVersionFolder) {
  // The kiosk/linux row is not used here: other tests expect its key for 1.0/a.txt to be missing,
  // and this test uploads that path.
  for (const VariantCase& c : {kVariants[0], kVariants[3]}) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const fs::path product = scratch.path() / "product";
    WriteFile(product / "1.0" / "a.txt", "a");
    // The name sorts between a.txt and c.txt, so one file is uploaded before the failure and one
    // is left that must not be reached.
    fs::create_symlink(scratch.path() / "missing", product / "1.0" / "b-broken");
    WriteFile(product / "1.0" / "c.txt", "c");
    WriteFile(product / "2.0" / "z.txt", "z");

    const Logged logged = Import(c.variant, product);

    ASSERT_TRUE(logged.status) << logged.status.error().message();
    const std::string broken = (product / "1.0" / "b-broken").string();
    EXPECT_EQ(WithoutTimeAndCaller(logged.lines),
              (std::vector<ordered_json>{
                  {{"level", "error"},
                   {"msg", "Failed to walk through vpack directory"},
                   {"version", "1.0"},
                   {"error", "failed to open file " + broken + ": open " + broken + ": No such file or directory"}},
                  SuccessLine("2.0", c.base + "/2.0")}));
    EXPECT_EQ(Object(c.bucket, c.base + "/1.0/a.txt"), "a");
    EXPECT_TRUE(Object(c.bucket, c.base + "/1.0/c.txt").starts_with("404"));
    EXPECT_EQ(Object(c.bucket, c.base + "/2.0/z.txt"), "z");
    // What was uploaded before the failure counts; the folder counts as failed.
    EXPECT_EQ(logged.status->files, 2u);
    // One byte from a.txt and one from z.txt.
    EXPECT_EQ(logged.status->bytes, 2u);
    EXPECT_EQ(logged.status->failed_folders, 1u);
  }
}

TEST_F(VpackImporterTest, FoldersWithoutVersionFiles) {
  const VariantCase& core = kVariants[2];
  const struct {
    const char* name;
    // Both folders lie inside the scratch folder, so a case may create either and everything is
    // removed with it.
    std::function<void(const fs::path& product, const fs::path& elsewhere)> make;
    std::vector<ordered_json> lines;
  } cases[] = {
      {"empty product folder", [](const fs::path& product, const fs::path&) { fs::create_directories(product); }, {}},
      {"only plain files",
       [](const fs::path& product, const fs::path&) {
         // Only folders count as versions, so a plain file is passed over even when its name looks
         // like one.
         WriteFile(product / "9.0", "a file named like a version");
         WriteFile(product / "notes.txt", "n");
       },
       {}},
      {"empty version folder", [](const fs::path& product, const fs::path&) { fs::create_directories(product / "7.0"); },
       {SuccessLine("7.0", core.base + "/7.0")}},
      // A link to a folder elsewhere is not a version folder of the product.
      {"linked version folder",
       [](const fs::path& product, const fs::path& elsewhere) {
         WriteFile(elsewhere / "8.0" / "outside.txt", "o");
         fs::create_directories(product);
         fs::create_directory_symlink(elsewhere / "8.0", product / "8.0");
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const fs::path product = scratch.path() / "product";
    c.make(product, scratch.path() / "elsewhere");

    const Logged logged = Import(core.variant, product);

    ASSERT_TRUE(logged.status) << logged.status.error().message();
    // An empty version folder still logs success, since nothing in it failed, while the linked
    // folder leaves no line at all.
    EXPECT_EQ(WithoutTimeAndCaller(logged.lines), c.lines);
  }
  // Checked once after the loop: the store keeps its objects, so a file uploaded through the link
  // would still be there.
  EXPECT_TRUE(Object(core.bucket, core.base + "/8.0/outside.txt").starts_with("404"));
}

TEST_F(VpackImporterTest, FailsOnlyWhenTheProductFolderCannotBeListed) {
  ScratchFolder scratch;
  // The scratch folder exists but this folder in it is never created, so listing the product
  // folder is what fails.
  const fs::path missing = scratch.path() / "zncore";
  const Logged logged = Import(vpack::kZnCoreVariant, missing);

  ASSERT_FALSE(logged.status);
  EXPECT_EQ(logged.status.error().message(),
            "failed to read vpack directory: open " + missing.string() + ": No such file or directory");
  // This failure is returned to the caller and not logged, unlike that of a single version, which
  // is logged and counted while the import goes on.
  EXPECT_TRUE(logged.lines.empty());
}

// Every version meets the refusal and is logged on its own; the secret the
// requests were signed with appears nowhere.
TEST_F(VpackImporterTest, AStoreRefusalIsLoggedPerVersionWithoutTheSecret) {
  // The key identifier stays valid and only the secret is wrong, so the store answers with a 403
  // for the signature.
  const std::string wrong_secret = "wrong-secret-AbCdEf0123456789wrong-secret";
  ScratchFolder scratch;
  const fs::path product = scratch.path() / "product";
  WriteFile(product / "1.0" / "a.txt", "a");
  WriteFile(product / "2.0" / "b.txt", "b");

  const Logged logged = Import(vpack::kQJ5Variant, product, wrong_secret);

  // Refused uploads leave the import itself successful, even when every version fails; the failed
  // folder count is what reveals them.
  ASSERT_TRUE(logged.status) << logged.status.error().message();
  EXPECT_EQ(logged.status->files, 0u);
  EXPECT_EQ(logged.status->failed_folders, 2u);
  // Must stop the test on a mismatch, because the loop below indexes two lines.
  ASSERT_EQ(logged.lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const ordered_json& line = logged.lines[i];
    const std::string file = (product / (i == 0 ? "1.0/a.txt" : "2.0/b.txt")).string();
    EXPECT_EQ(line["msg"], "Failed to walk through vpack directory");
    EXPECT_EQ(line["version"], i == 0 ? "1.0" : "2.0");
    const std::string error = line["error"];
    EXPECT_TRUE(error.starts_with("failed to upload file " + file + " to S3: ")) << error;
    EXPECT_NE(error.find("403"), std::string::npos) << error;
    // The whole line is searched, not just the error field, and for both the secret used and the
    // store's real one.
    EXPECT_EQ(line.dump().find(wrong_secret), std::string::npos);
    EXPECT_EQ(line.dump().find(store_->secret_access_key()), std::string::npos);
  }
  // Holds only while no other test uploads this key, as the store is shared by the suite.
  EXPECT_TRUE(Object(kVpackBucket, "kiosk/linux/1.0/a.txt").starts_with("404"));
}

// A preview opens and lists every file as the upload would find it, counts
// the same, fails the same folder, and stores nothing.
TEST_F(VpackImporterTest, APreviewListsTheFilesItWouldUploadAndUploadsNone) {
  const VariantCase& c = kVariants[1];
  ScratchFolder scratch;
  const fs::path product = scratch.path() / "product";
  WriteFile(product / "1.0" / "a.txt", "abc");
  WriteFile(product / "1.0" / "deep" / "b.bin", std::string(10, 'b'));
  fs::create_directories(product / "2.0");
  // The only entry of 2.0, so that folder fails without adding to the file count.
  fs::create_symlink(scratch.path() / "missing", product / "2.0" / "broken");

  const Logged logged = Import(c.variant, product, store_->secret_access_key(), vx8importer::Pass::kPreview);

  ASSERT_TRUE(logged.status) << logged.status.error().message();
  EXPECT_EQ(logged.status->files, 2u);
  // The 3 bytes of a.txt and the 10 of b.bin, counted although nothing is sent.
  EXPECT_EQ(logged.status->bytes, 13u);
  EXPECT_EQ(logged.status->failed_folders, 1u);
  // Builds the expected line for one file; the key passed in starts with a slash and is appended
  // to the variant's base path, giving for example "kiosk/linux/1.0/a.txt".
  const auto file_line = [&](const std::string& key, int size) {
    return ordered_json{{"level", "info"}, {"msg", "Vpack file"}, {"bucket", c.bucket}, {"key", c.base + key},
                        {"size", size}};
  };
  const std::vector<ordered_json> lines = WithoutTimeAndCaller(logged.lines);
  // Two file lines and one failure: a preview logs no success line for version 1.0, which an
  // upload would.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], file_line("/1.0/a.txt", 3));
  EXPECT_EQ(lines[1], file_line("/1.0/deep/b.bin", 10));
  EXPECT_EQ(lines[2]["msg"], "Failed to walk through vpack directory");
  EXPECT_TRUE(Object(c.bucket, c.base + "/1.0/a.txt").starts_with("404"));
  EXPECT_TRUE(Object(c.bucket, c.base + "/1.0/deep/b.bin").starts_with("404"));
}

}  // namespace
