#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "common/awss3/client.h"
#include "common/awss3/uploader.h"
#include "scripted_store.h"
#include "upload_files.h"

// How the uploader makes sure that a file sent in one PUT is what the store
// holds, seen from a store whose answers each test scripts: the ETag of
// every PUT must be the MD5 of the file's bytes, and the file must not
// change while it is read. An object the store took from a body that is
// not the file is deleted again.

namespace {

namespace fs = std::filesystem;
using namespace s3test;

constexpr const char* kObjectPath = "/bkt/dir/obj.bin";

ScriptedAnswer WrongETag(const RecordedRequest& request) {
  return {200, "", ScriptedStore::ETagOf(request.body + "x")};
}

TEST(PutObjectTest, AnObjectThatIsNotTheFileDoesNotStay) {
  struct Case {
    const char* name;
    // Answers the PUT's attempt `attempt` (from 1) of the file at `path`.
    std::function<std::optional<ScriptedAnswer>(const RecordedRequest&, int attempt, const fs::path& path)> put;
    bool refuse_delete = false;
    int puts;
    std::string error;  // after "put object bkt/dir/obj.bin: "; "" when the upload succeeds
  };
  const std::string altered = "the store's ETag is not the MD5 of the bytes sent; the body was altered on the way";
  const Case cases[] = {
      {"stored as sent", [](const RecordedRequest&, int, const fs::path&) { return std::nullopt; }, false, 1, ""},
      {"altered on the way once",
       [](const RecordedRequest& request, int attempt, const fs::path&) -> std::optional<ScriptedAnswer> {
         if (attempt == 1) return WrongETag(request);
         return std::nullopt;
       },
       false, 2, ""},
      {"altered on the way every time",
       [](const RecordedRequest& request, int, const fs::path&) -> std::optional<ScriptedAnswer> {
         return WrongETag(request);
       },
       false, 3, altered},
      {"altered, and the delete refused",
       [](const RecordedRequest& request, int, const fs::path&) -> std::optional<ScriptedAnswer> {
         return WrongETag(request);
       },
       true, 3, altered + " (delete object also failed: 403 AccessDenied: scripted)"},
      {"stored without an ETag",
       [](const RecordedRequest&, int, const fs::path&) -> std::optional<ScriptedAnswer> {
         return ScriptedAnswer{200, ""};
       },
       false, 1, "the answer has no ETag"},
      // The store received the file's bytes as they were read, but the file
      // was rewritten meanwhile.
      {"the file rewritten while it was sent",
       [](const RecordedRequest&, int, const fs::path& path) -> std::optional<ScriptedAnswer> {
         Overwrite(path, RandomBytes(3000, 2));
         return std::nullopt;
       },
       false, 1, "read <path>: the file changed during the upload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadFiles files;
    const std::string content = RandomBytes(3000, 1);
    const fs::path path = files.Write("obj.bin", content);
    std::mutex mutex;
    int attempts = 0;
    auto store = ScriptedStore::Start([&](const RecordedRequest& request) -> std::optional<ScriptedAnswer> {
      if (request.method == "DELETE" && c.refuse_delete) {
        return ScriptedAnswer{403, "<Error><Code>AccessDenied</Code><Message>scripted</Message></Error>"};
      }
      if (request.method != "PUT") return std::nullopt;
      std::lock_guard lock(mutex);
      return c.put(request, ++attempts, path);
    });
    ASSERT_TRUE(store) << store.error().message();
    auto client = awss3::NewAWSS3Client((*store)->endpoint(), "AKIDEXAMPLE", "secret-value", "us-east-1");
    ASSERT_TRUE(client) << client.error().message();
    auto file = awss3::InputFile::Open(path);
    ASSERT_TRUE(file) << file.error().message();
    const auto uploaded = awss3::Uploader(*client).Upload("bkt", "dir/obj.bin", *file);

    int puts = 0, deletes = 0;
    for (const RecordedRequest& request : (*store)->Requests()) {
      EXPECT_EQ(request.path, kObjectPath);
      if (request.method == "PUT") {
        ++puts;
        EXPECT_TRUE(request.body == content) << "body differs";
      }
      deletes += request.method == "DELETE" ? 1 : 0;
    }
    EXPECT_EQ(puts, c.puts);
    if (c.error.empty()) {
      EXPECT_TRUE(uploaded) << uploaded.error().message();
      EXPECT_EQ(deletes, 0);
      continue;
    }
    ASSERT_FALSE(uploaded);
    std::string error = c.error;
    if (const auto at = error.find("<path>"); at != std::string::npos) error.replace(at, 6, path.string());
    EXPECT_EQ(uploaded.error().message(), "put object bkt/dir/obj.bin: " + error);
    EXPECT_EQ(deletes, 1);
  }
}

}  // namespace
