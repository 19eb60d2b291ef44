#include "common/awss3/uploader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/awss3/bucket_check.h"
#include "common/awss3/client.h"
#include "common/awss3/connection_pool.h"
#include "common/awss3/exchange.h"
#include "common/awss3/request_body.h"
#include "common/awss3/stored_object.h"
#include "object_store.h"
#include "signed_store.h"
#include "upload_files.h"

namespace {

namespace fs = std::filesystem;
using s3test::RandomBytes;
using s3test::UploadFiles;
using testsupport::ObjectStore;

constexpr std::size_t kMiB = 1024 * 1024;
// The smallest part the store takes, so that the tests' files go in parts.
constexpr std::size_t kPartSize = 5 * kMiB;
constexpr awss3::UploaderOptions kSmallParts{.multipart_threshold = kPartSize, .part_size = kPartSize};
constexpr const char* kBucket = "znvantor-vpack";

Status Upload(const awss3::Client& client, const std::string& bucket, const std::string& key, const fs::path& path,
              awss3::UploaderOptions options = {}) {
  auto file = awss3::InputFile::Open(path);
  if (!file) return Fail(file.error());
  return awss3::Uploader(client, options).Upload(bucket, key, *file);
}

// Uploads go where a run sends them: to the console's "/vantor/files",
// which checks the signature and hands the request to the moto S3 server
// behind it. What was stored is read back from moto directly.
class UploaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto store = ObjectStore::Start();
    ASSERT_TRUE(store) << store.error().message();
    store_ = std::move(*store).release();
    backend_ = new s3test::SignedStore(store_->moto_url(), store_->access_key_id(), store_->secret_access_key());
  }
  static void TearDownTestSuite() {
    delete backend_;
    delete store_;
    backend_ = nullptr;
    store_ = nullptr;
  }

  void SetUp() override { ASSERT_NE(store_, nullptr); }

  awss3::Client NewClient(const std::string& secret) {
    auto client = awss3::NewAWSS3Client(store_->endpoint(), store_->access_key_id(), secret, store_->region());
    EXPECT_TRUE(client) << client.error().message();
    return std::move(*client);
  }

  static ObjectStore* store_;
  static s3test::SignedStore* backend_;
  UploadFiles files_;
};

ObjectStore* UploaderTest::store_ = nullptr;
s3test::SignedStore* UploaderTest::backend_ = nullptr;

// Sizes around the part size decide between one PUT and a multipart upload;
// the stored ETag tells which one the store saw ("-<parts>" for multipart).
// Each body's MD5 is checked against the ETag the store answers. All go
// to one key, so each upload also replaces an object of another form. What a
// verification asks of the store (HEAD) and works out from the file alone
// (the upload's ETag) agrees with what was stored, in either form.
TEST_F(UploaderTest, StoresFilesByteForByteWithOnePutOrInParts) {
  struct Case {
    const char* name;
    std::size_t size;
    int parts;  // 0: a single PUT
    awss3::UploaderOptions options = kSmallParts;
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"1 KiB", 1024, 0},
      {"exactly one part", kPartSize, 0},
      {"one byte over a part", kPartSize + 1, 2},
      {"40 MiB", 40 * kMiB, 8},
      {"last part short", 2 * kPartSize + 1000, 3},
      {"1 KiB again", 1024, 0},
      {"40 MiB with the defaults", 40 * kMiB, 0, {}},
  };
  const std::string key = "kiosk/windows/3.1 beta/nested dir/x.zip";
  auto client = NewClient(store_->secret_access_key());
  const awss3::ObjectInspector inspector(client);
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = RandomBytes(c.size, seed++);
    const fs::path path = files_.Write("upload.bin", content);
    const auto uploaded = Upload(client, kBucket, key, path, c.options);
    ASSERT_TRUE(uploaded) << uploaded.error().message();

    auto stored = backend_->GetObject(kBucket, key);
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(stored->body.size(), content.size());
    EXPECT_TRUE(stored->body == content) << "stored bytes differ";
    if (c.parts == 0) {
      EXPECT_EQ(stored->etag.find('-'), std::string::npos) << stored->etag;
    } else {
      std::string parts_suffix = "-";
      parts_suffix += std::to_string(c.parts);
      parts_suffix += '"';
      EXPECT_TRUE(stored->etag.ends_with(parts_suffix)) << stored->etag;
    }

    auto head = inspector.Head(kBucket, key);
    ASSERT_TRUE(head) << head.error().message();
    ASSERT_TRUE(head->has_value());
    EXPECT_EQ((*head)->size, content.size());
    EXPECT_EQ((*head)->etag, stored->etag);
    auto file = awss3::InputFile::Open(path);
    ASSERT_TRUE(file) << file.error().message();
    auto etag = awss3::UploadETag(*file, c.options);
    ASSERT_TRUE(etag) << etag.error().message();
    EXPECT_EQ(*etag, stored->etag);
  }
  auto absent = inspector.Head(kBucket, key + ".absent");
  ASSERT_TRUE(absent) << absent.error().message();
  EXPECT_FALSE(absent->has_value());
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
      {"wrong secret, multipart", wrong_secret, kBucket, kPartSize + 10,
       "create multipart upload znvantor-vpack/refused.bin: 403 SignatureDoesNotMatch"},
      {"missing bucket", store_->secret_access_key(), "no-such-bucket", 1024,
       "put object no-such-bucket/refused.bin: 404 NoSuchBucket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = NewClient(c.secret);
    auto uploaded = Upload(client, c.bucket, "refused.bin", files_.Write("refused.bin", RandomBytes(c.size, 7)),
                           kSmallParts);
    ASSERT_FALSE(uploaded);
    const std::string& message = uploaded.error().message();
    EXPECT_TRUE(message.starts_with(c.expected_prefix)) << message;
    EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
    EXPECT_FALSE(backend_->GetObject(c.bucket, "refused.bin"));
  }
}

// A pre-flight's read of a bucket fails where an upload into it would, and
// stores nothing.
TEST_F(UploaderTest, ABucketCheckFailsWhereAnUploadWould) {
  const std::string wrong_secret = "wrong/Secret+Key0123456789abcdefghijklmn";
  const struct {
    const char* name;
    std::string secret;
    std::string bucket;
    std::string error;  // empty: the check passes
  } cases[] = {
      {"the run's credentials", store_->secret_access_key(), kBucket, ""},
      {"the other bucket", store_->secret_access_key(), "zncore", ""},
      {"wrong secret", wrong_secret, kBucket, "check bucket znvantor-vpack: 403 SignatureDoesNotMatch"},
      {"missing bucket", store_->secret_access_key(), "no-such-bucket", "check bucket no-such-bucket: 404 NoSuchBucket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status checked = awss3::CheckBucket(NewClient(c.secret), c.bucket);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << checked.error().message();
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().message().starts_with(c.error)) << checked.error().message();
    EXPECT_EQ(checked.error().message().find(c.secret), std::string::npos);
  }
}

// Parts below the store's 5 MiB minimum are accepted one by one and refused
// only when the upload is completed; the upload must then be aborted, so
// neither an object nor a pending upload is left behind.
TEST_F(UploaderTest, AbortsAMultipartUploadThatFails) {
  auto client = NewClient(store_->secret_access_key());
  const std::string key = "aborted/small-parts.bin";
  auto uploaded = Upload(client, kBucket, key, files_.Write("small-parts.bin", RandomBytes(5 * kMiB / 2, 3)),
                         {.multipart_threshold = kMiB, .part_size = kMiB, .parts_in_flight = 2});

  ASSERT_FALSE(uploaded);
  EXPECT_TRUE(uploaded.error().message().starts_with(
      "complete multipart upload znvantor-vpack/aborted/small-parts.bin: 400 EntityTooSmall"))
      << uploaded.error().message();
  EXPECT_FALSE(backend_->GetObject(kBucket, key));
  auto pending = backend_->ListMultipartUploads(kBucket);
  ASSERT_TRUE(pending) << pending.error().message();
  EXPECT_EQ(pending->find("<Upload>"), std::string::npos) << *pending;
  EXPECT_EQ(pending->find(key), std::string::npos) << *pending;
}

// A body is read from the file as it is sent. A file that has shrunk by
// then fails the request when its bytes run out: the store sees a body cut
// off before its announced length and keeps nothing.
TEST_F(UploaderTest, AFileThatShrinksBeforeItIsSentIsNotStored) {
  const std::size_t size = 3 * kMiB;
  auto client = NewClient(store_->secret_access_key());
  const std::string key = "changed/shrinks";
  const fs::path path = files_.Write("changed.bin", RandomBytes(size, 11));
  auto file = awss3::InputFile::Open(path);
  ASSERT_TRUE(file) << file.error().message();
  const awss3::RequestBody body = awss3::RequestBody::FromFile(*file, 0, size);
  fs::resize_file(path, size / 2 + 5);

  awss3::ConnectionPool connections;
  auto connection = connections.Take();
  awss3::Exchange put(*connection, client,
                      {"PUT", client.ObjectUrl(kBucket, key), std::string(awss3::kObjectContentType), body});
  const auto sent = put.Perform();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(),
            "read " + path.string() + ": the file ended early; was it changed during the upload?");
  EXPECT_FALSE(backend_->GetObject(kBucket, key));
}

TEST(UploaderUnreachableTest, ReportsTheConnectionFailure) {
  const int closed_port = testsupport::FreeTcpPort();
  auto client = awss3::NewAWSS3Client("http://127.0.0.1:" + std::to_string(closed_port), "id", "secret-value",
                                      "us-east-1");
  ASSERT_TRUE(client) << client.error().message();
  UploadFiles files;
  auto uploaded = Upload(*client, kBucket, "k.bin", files.Write("k.bin", "x"));
  ASSERT_FALSE(uploaded);
  EXPECT_TRUE(uploaded.error().message().starts_with("put object znvantor-vpack/k.bin: Couldn't connect to server"))
      << uploaded.error().message();
}

}  // namespace
