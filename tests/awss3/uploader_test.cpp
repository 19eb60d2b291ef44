#include "common/awss3/uploader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/awss3/client.h"
#include "moto_server.h"

namespace {

namespace fs = std::filesystem;
using s3test::MotoServer;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kDefaultPartSize = awss3::UploaderOptions{}.part_size;
constexpr const char* kBucket = "znvantor-vpack";

// Bytes that differ from part to part, so parts stored out of order or
// twice would not read back equal.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t word = generator();
    for (std::size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<char>(word >> (8 * j));
  }
  return bytes;
}

class UploaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto server = MotoServer::Start();
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server).release();
    ASSERT_TRUE(server_->store().CreateBucket(kBucket));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    dir_ = fs::path(::testing::TempDir()) / ("awss3-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path WriteFile(const std::string& name, const std::string& content) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  awss3::Client NewClient(const std::string& secret) {
    auto client = awss3::NewAWSS3Client(server_->endpoint(), server_->access_key_id(), secret, "us-east-1");
    EXPECT_TRUE(client) << client.error().message();
    return std::move(*client);
  }

  Status Upload(const awss3::Client& client, const std::string& bucket, const std::string& key,
                const fs::path& path, awss3::UploaderOptions options = {}) {
    auto file = awss3::InputFile::Open(path);
    if (!file) return Fail(file.error());
    return awss3::Uploader(client, options).Upload(bucket, key, *file);
  }

  static MotoServer* server_;
  fs::path dir_;
};

MotoServer* UploaderTest::server_ = nullptr;

// Sizes around the part size decide between one PUT and a multipart upload;
// the stored ETag tells which one the store saw ("-<parts>" for multipart).
TEST_F(UploaderTest, StoresFilesByteForByteWithOnePutOrInParts) {
  struct Case {
    const char* name;
    std::size_t size;
    int parts;  // 0: a single PUT
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"1 KiB", 1024, 0},
      {"exactly one part", kDefaultPartSize, 0},
      {"one byte over a part", kDefaultPartSize + 1, 2},
      {"40 MiB", 40 * kMiB, 8},
  };
  auto client = NewClient(server_->secret_access_key());
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = RandomBytes(c.size, seed++);
    const std::string key = "kiosk/windows/3.1 beta/nested dir/" + std::string(c.name) + ".bin";
    ASSERT_TRUE(Upload(client, kBucket, key, WriteFile("upload.bin", content)));

    auto stored = server_->store().GetObject(kBucket, key);
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(stored->body.size(), content.size());
    EXPECT_TRUE(stored->body == content) << "stored bytes differ";
    if (c.parts == 0) {
      EXPECT_EQ(stored->etag.find('-'), std::string::npos) << stored->etag;
    } else {
      EXPECT_TRUE(stored->etag.ends_with("-" + std::to_string(c.parts) + "\"")) << stored->etag;
    }
  }
}

TEST_F(UploaderTest, ReplacesAnObjectThatExists) {
  auto client = NewClient(server_->secret_access_key());
  ASSERT_TRUE(Upload(client, kBucket, "zncore/again.bin", WriteFile("a", "first version")));
  ASSERT_TRUE(Upload(client, kBucket, "zncore/again.bin", WriteFile("b", "second")));
  auto stored = server_->store().GetObject(kBucket, "zncore/again.bin");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->body, "second");
}

// The store's refusal reaches the caller with its status and code, never
// with the secret, whichever request of the upload it answers.
TEST_F(UploaderTest, ReportsTheStoresRefusal) {
  struct Case {
    const char* name;
    std::string secret;
    std::string bucket;
    std::size_t size;
    std::string expected_prefix;
  };
  const std::string wrong_secret = "wrong/Secret+Key0123456789abcdefghijklmn";
  const Case cases[] = {
      {"wrong secret, one PUT", wrong_secret, kBucket, 1024,
       "put object znvantor-vpack/refused.bin: 403 SignatureDoesNotMatch"},
      {"wrong secret, multipart", wrong_secret, kBucket, kDefaultPartSize + 10,
       "create multipart upload znvantor-vpack/refused.bin: 403 SignatureDoesNotMatch"},
      {"missing bucket", server_->secret_access_key(), "no-such-bucket", 1024,
       "put object no-such-bucket/refused.bin: 404 NoSuchBucket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = NewClient(c.secret);
    auto uploaded = Upload(client, c.bucket, "refused.bin", WriteFile("refused.bin", RandomBytes(c.size, 7)));
    ASSERT_FALSE(uploaded);
    const std::string& message = uploaded.error().message();
    EXPECT_TRUE(message.starts_with(c.expected_prefix)) << message;
    EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
    EXPECT_FALSE(server_->store().GetObject(c.bucket, "refused.bin"));
  }
}

// Parts below the store's 5 MiB minimum are accepted one by one and refused
// only when the upload is completed; the upload must then be aborted, so
// neither an object nor a pending upload is left behind.
TEST_F(UploaderTest, AbortsAMultipartUploadThatFails) {
  auto client = NewClient(server_->secret_access_key());
  const std::string key = "aborted/small-parts.bin";
  auto uploaded = Upload(client, kBucket, key, WriteFile("small-parts.bin", RandomBytes(5 * kMiB / 2, 3)),
                         {.part_size = kMiB, .parts_in_flight = 2});

  ASSERT_FALSE(uploaded);
  EXPECT_TRUE(uploaded.error().message().starts_with(
      "complete multipart upload znvantor-vpack/aborted/small-parts.bin: 400 EntityTooSmall"))
      << uploaded.error().message();
  EXPECT_FALSE(server_->store().GetObject(kBucket, key));
  auto pending = server_->store().ListMultipartUploads(kBucket);
  ASSERT_TRUE(pending) << pending.error().message();
  EXPECT_EQ(pending->find("<Upload>"), std::string::npos) << *pending;
  EXPECT_EQ(pending->find(key), std::string::npos) << *pending;
}

TEST_F(UploaderTest, ReportsAnUnreachableStore) {
  const int closed_port = testsupport::FreeTcpPort();
  auto client = awss3::NewAWSS3Client("http://127.0.0.1:" + std::to_string(closed_port), "id", "secret-value",
                                      "us-east-1");
  ASSERT_TRUE(client) << client.error().message();
  auto uploaded = Upload(*client, kBucket, "k.bin", WriteFile("k.bin", "x"));
  ASSERT_FALSE(uploaded);
  EXPECT_TRUE(uploaded.error().message().starts_with("put object znvantor-vpack/k.bin: Couldn't connect to server"))
      << uploaded.error().message();
}

}  // namespace
