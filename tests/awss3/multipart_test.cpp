#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "common/awss3/client.h"
#include "common/awss3/uploader.h"
#include "scripted_store.h"
#include "upload_files.h"

// How the uploader drives a multipart upload, seen from a store whose
// answers each test scripts: which parts go out, on how many connections,
// what a slow or failing part does to the rest, and what is cleaned up.

namespace {

namespace fs = std::filesystem;
using s3test::RandomBytes;
using s3test::RecordedRequest;
using s3test::ScriptedAnswer;
using s3test::ScriptedStore;
using s3test::UploadFiles;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
constexpr const char* kBucket = "bkt";
constexpr const char* kKey = "dir/obj.bin";
constexpr const char* kObjectPath = "/bkt/dir/obj.bin";
constexpr const char* kUploadIdQuery = "uploadId=scripted-upload-1";

std::unique_ptr<ScriptedStore> StartStore(ScriptedStore::Script script = {}) {
  auto store = ScriptedStore::Start(std::move(script));
  EXPECT_TRUE(store) << store.error().message();
  return store ? std::move(*store) : nullptr;
}

awss3::Client NewClient(const ScriptedStore& store) {
  auto client = awss3::NewAWSS3Client(store.endpoint(), "AKIDEXAMPLE", "secret-value", "us-east-1");
  EXPECT_TRUE(client) << client.error().message();
  return std::move(*client);
}

Status Upload(const awss3::Uploader& uploader, const fs::path& path) {
  auto file = awss3::InputFile::Open(path);
  if (!file) return Fail(file.error());
  return uploader.Upload(kBucket, kKey, *file);
}

// Parts of `part_size`: any file larger than one part goes in parts.
awss3::UploaderOptions Parts(std::size_t part_size, std::size_t in_flight) {
  return {.multipart_threshold = part_size, .part_size = part_size, .parts_in_flight = in_flight};
}

ScriptedAnswer S3Error(int status, const std::string& code) {
  return {status, "<Error><Code>" + code + "</Code><Message>scripted " + code + "</Message></Error>"};
}

// The ETag of a body one byte off the one `request` carried, as a store
// answers when the body was altered on the way.
std::string AlteredETag(const RecordedRequest& request) {
  std::string altered = request.body;
  altered[altered.size() / 2] ^= 1;
  return ScriptedStore::ETagOf(altered);
}

bool IsComplete(const RecordedRequest& request) {
  return request.method == "POST" && request.query == kUploadIdQuery;
}
bool IsAbort(const RecordedRequest& request) {
  return request.method == "DELETE" && request.path == kObjectPath && request.query == kUploadIdQuery;
}

// What the store saw of one upload, by kind of request.
struct Seen {
  std::map<int, std::vector<std::string>> part_bodies;  // every attempt of each part
  int completes = 0;
  int aborts = 0;
  std::string complete_body;
  std::set<int> connections;

  int Attempts(int part) const {
    const auto found = part_bodies.find(part);
    return found == part_bodies.end() ? 0 : static_cast<int>(found->second.size());
  }

  explicit Seen(const std::vector<RecordedRequest>& requests) {
    for (const RecordedRequest& request : requests) {
      connections.insert(request.client_port);
      if (const int part = request.PartNumber(); part > 0) part_bodies[part].push_back(request.body);
      if (IsComplete(request)) {
        ++completes;
        complete_body = request.body;
      }
      aborts += IsAbort(request) ? 1 : 0;
    }
  }
};

// The completion of `content` sent in parts of `part_size`: each part's ETag
// as the store gave it, the MD5 of the part's bytes.
std::string ExpectedCompletion(const std::string& content, std::size_t part_size) {
  std::string xml = "<CompleteMultipartUpload>";
  for (std::size_t n = 1; (n - 1) * part_size < content.size(); ++n) {
    std::string etag = ScriptedStore::ETagOf(std::string_view(content).substr((n - 1) * part_size, part_size));
    etag = "&quot;" + etag.substr(1, etag.size() - 2) + "&quot;";
    xml += "<Part><PartNumber>" + std::to_string(n) + "</PartNumber><ETag>" + etag + "</ETag></Part>";
  }
  return xml + "</CompleteMultipartUpload>";
}

// Every part goes out once with its own byte range, the last one short, and
// the completion lists each part's ETag in part order, whichever worker sent
// it. No part waits for a 100-continue, and the workers keep to their own
// connections.
TEST(MultipartUploadTest, SendsEachPartOnceAndCompletesInPartOrder) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t part_size;
    std::size_t in_flight;
    std::size_t parts;  // 0: one PUT
    std::size_t threshold = 0;  // 0: the part size
  };
  const Case cases[] = {
      {"more parts than workers, last part short", 10 * kKiB + 100, kKiB, 3, 11},
      {"one worker", 5 * kKiB, kKiB, 1, 5},
      {"more workers than parts", 2 * kKiB + 1, kKiB, 8, 3},
      {"parts above 1 MiB", 4 * kMiB + 10, 2 * kMiB, 2, 3},
      // The threshold, not the part size, decides between one PUT and parts.
      {"several parts' size, at the threshold", 3 * kKiB, kKiB, 2, 0, 3 * kKiB},
      {"one byte over the threshold", 3 * kKiB + 1, kKiB, 2, 4, 3 * kKiB},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = StartStore();
    ASSERT_NE(store, nullptr);
    UploadFiles files;
    const std::string content = RandomBytes(c.size, seed++);
    const awss3::Client client = NewClient(*store);
    const awss3::Uploader uploader(client, {.multipart_threshold = c.threshold != 0 ? c.threshold : c.part_size,
                                            .part_size = c.part_size,
                                            .parts_in_flight = c.in_flight});
    const auto uploaded = Upload(uploader, files.Write("obj.bin", content));
    ASSERT_TRUE(uploaded) << uploaded.error().message();

    const auto requests = store->Requests();
    if (c.parts == 0) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].method, "PUT");
      EXPECT_EQ(requests[0].query, "");
      EXPECT_TRUE(requests[0].body == content) << "body differs";
      continue;
    }
    const Seen seen(requests);
    ASSERT_EQ(seen.part_bodies.size(), c.parts);
    for (const auto& [part, bodies] : seen.part_bodies) {
      SCOPED_TRACE("part " + std::to_string(part));
      ASSERT_EQ(bodies.size(), 1u);
      EXPECT_TRUE(bodies[0] == content.substr((part - 1) * c.part_size, c.part_size)) << "part body differs";
    }
    EXPECT_EQ(seen.completes, 1);
    EXPECT_EQ(seen.complete_body, ExpectedCompletion(content, c.part_size));
    EXPECT_EQ(seen.aborts, 0);
    EXPECT_TRUE(IsComplete(requests.back()));
    EXPECT_LE(seen.connections.size(), std::min(c.in_flight, c.parts));
    EXPECT_TRUE(std::ranges::none_of(requests, &RecordedRequest::expect_continue));
  }
}

// One uploader keeps its connections from file to file: a run of files, one
// of them in parts, never opens more connections than it has workers (both
// workers' connections when they overlap, one when the first sends every
// part before the second starts).
TEST(MultipartUploadTest, KeepsConnectionsOpenFromFileToFile) {
  auto store = StartStore();
  ASSERT_NE(store, nullptr);
  UploadFiles files;
  const awss3::Client client = NewClient(*store);
  const awss3::Uploader uploader(client, Parts(kKiB, 2));
  ASSERT_TRUE(Upload(uploader, files.Write("a", RandomBytes(100, 1))));
  ASSERT_TRUE(Upload(uploader, files.Write("b", RandomBytes(4 * kKiB, 2))));
  ASSERT_TRUE(Upload(uploader, files.Write("c", RandomBytes(kKiB, 3))));
  ASSERT_TRUE(Upload(uploader, files.Write("d", RandomBytes(0, 4))));

  const auto requests = store->Requests();
  ASSERT_EQ(requests.size(), 1 + (1 + 4 + 1) + 1 + 1u);
  EXPECT_LE(Seen(requests).connections.size(), 2u);
}

// While one part is held up, the other worker goes on through every later
// part: the window slides instead of waiting for its slowest part.
TEST(MultipartUploadTest, ASlowPartHoldsUpOnlyItsOwnWorker) {
  constexpr int kParts = 6;
  std::mutex mutex;
  std::condition_variable arrived;
  std::set<int> parts_seen;
  bool others_came_first = false;
  auto store = StartStore([&](const RecordedRequest& request) -> std::optional<ScriptedAnswer> {
    const int part = request.PartNumber();
    if (part == 0) return std::nullopt;
    std::unique_lock lock(mutex);
    parts_seen.insert(part);
    arrived.notify_all();
    if (part == 1) {
      // Generous: only a uploader that waits for part 1 makes this time out.
      others_came_first = arrived.wait_for(lock, std::chrono::seconds(20),
                                           [&] { return parts_seen.size() == static_cast<std::size_t>(kParts); });
    }
    return std::nullopt;
  });
  ASSERT_NE(store, nullptr);
  UploadFiles files;
  const awss3::Client client = NewClient(*store);
  const awss3::Uploader uploader(client, Parts(kKiB, 2));
  const auto uploaded = Upload(uploader, files.Write("obj.bin", RandomBytes(kParts * kKiB, 9)));
  ASSERT_TRUE(uploaded) << uploaded.error().message();
  EXPECT_TRUE(others_came_first);
}

// A part the store refuses ends the upload with that part's error and an
// abort, never a completion; a busy answer is tried again, three attempts in
// all.
TEST(MultipartUploadTest, APartThatFailsAbortsTheUpload) {
  struct Case {
    const char* name;
    std::function<std::optional<ScriptedAnswer>(const RecordedRequest&, int attempt)> script;
    std::string error_prefix;  // "": the upload succeeds
    std::string error_part;    // also in the message
    int attempts_of_part_2;
  };
  const auto refuse_part_2 = [](const RecordedRequest& request, int) -> std::optional<ScriptedAnswer> {
    if (request.PartNumber() == 2) return S3Error(403, "AccessDenied");
    return std::nullopt;
  };
  const Case cases[] = {
      {"refused", refuse_part_2, "upload part 2 of bkt/dir/obj.bin: 403 AccessDenied: scripted AccessDenied", "", 1},
      {"refused, and the abort too",
       [&](const RecordedRequest& request, int attempt) -> std::optional<ScriptedAnswer> {
         if (request.method == "DELETE") return S3Error(403, "AccessDenied");
         return refuse_part_2(request, attempt);
       },
       "upload part 2 of bkt/dir/obj.bin: 403 AccessDenied",
       " (abort multipart upload also failed: 403 AccessDenied: scripted AccessDenied)", 1},
      {"busy once",
       [](const RecordedRequest& request, int attempt) -> std::optional<ScriptedAnswer> {
         if (request.PartNumber() == 2 && attempt == 1) return S3Error(503, "SlowDown");
         return std::nullopt;
       },
       "", "", 2},
      {"busy every time",
       [](const RecordedRequest& request, int) -> std::optional<ScriptedAnswer> {
         if (request.PartNumber() == 2) return S3Error(503, "SlowDown");
         return std::nullopt;
       },
       "upload part 2 of bkt/dir/obj.bin: 503 SlowDown", "", 3},
      {"stored without an ETag",
       [](const RecordedRequest& request, int) -> std::optional<ScriptedAnswer> {
         if (request.PartNumber() == 2) return ScriptedAnswer{200, ""};
         return std::nullopt;
       },
       "upload part 2 of bkt/dir/obj.bin: the answer has no ETag", "", 1},
      // The store's ETag is the MD5 of what it received: another one means
      // the part arrived altered, and it is sent again.
      {"altered on the way once",
       [](const RecordedRequest& request, int attempt) -> std::optional<ScriptedAnswer> {
         if (request.PartNumber() == 2 && attempt == 1) return ScriptedAnswer{200, "", AlteredETag(request)};
         return std::nullopt;
       },
       "", "", 2},
      {"altered on the way every time",
       [](const RecordedRequest& request, int) -> std::optional<ScriptedAnswer> {
         if (request.PartNumber() == 2) return ScriptedAnswer{200, "", AlteredETag(request)};
         return std::nullopt;
       },
       "upload part 2 of bkt/dir/obj.bin: the store's ETag is not the MD5 of the bytes sent; the body was altered "
       "on the way",
       "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::map<int, int> attempts;
    auto store = StartStore([&](const RecordedRequest& request) {
      int attempt = 0;
      {
        std::lock_guard lock(mutex);
        attempt = ++attempts[request.PartNumber()];
      }
      return c.script(request, attempt);
    });
    ASSERT_NE(store, nullptr);
    UploadFiles files;
    const awss3::Client client = NewClient(*store);
    const awss3::Uploader uploader(client, Parts(kKiB, 1));
    const auto uploaded = Upload(uploader, files.Write("obj.bin", RandomBytes(4 * kKiB, 5)));

    const Seen seen(store->Requests());
    EXPECT_EQ(seen.Attempts(2), c.attempts_of_part_2);
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(uploaded) << uploaded.error().message();
      EXPECT_EQ(seen.completes, 1);
      EXPECT_EQ(seen.aborts, 0);
      continue;
    }
    ASSERT_FALSE(uploaded);
    const std::string& message = uploaded.error().message();
    EXPECT_TRUE(message.starts_with(c.error_prefix)) << message;
    EXPECT_TRUE(message.ends_with(c.error_part)) << message;
    EXPECT_EQ(message.find("secret-value"), std::string::npos) << message;
    EXPECT_EQ(seen.completes, 0);
    EXPECT_EQ(seen.aborts, 1);
    // With one worker, nothing after the failed part is sent.
    EXPECT_EQ(seen.part_bodies.rbegin()->first, 2);
  }
}

// When one part fails, a part still waiting for its answer is cut off: the
// upload does not wait for it.
TEST(MultipartUploadTest, AFailedPartCutsOffThePartsOnTheWire) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  bool held_part_answered = false;
  auto store = StartStore([&](const RecordedRequest& request) -> std::optional<ScriptedAnswer> {
    if (request.PartNumber() == 1) {
      std::unique_lock lock(mutex);
      released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
      held_part_answered = true;
    }
    if (request.PartNumber() == 2) return S3Error(403, "AccessDenied");
    return std::nullopt;
  });
  ASSERT_NE(store, nullptr);
  UploadFiles files;
  const awss3::Client client = NewClient(*store);
  const awss3::Uploader uploader(client, Parts(kKiB, 2));
  const auto uploaded = Upload(uploader, files.Write("obj.bin", RandomBytes(3 * kKiB, 6)));
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(held_part_answered);
    release = true;
  }
  released.notify_all();
  ASSERT_FALSE(uploaded);
  EXPECT_TRUE(uploaded.error().message().starts_with("upload part 2 of bkt/dir/obj.bin: 403 AccessDenied"))
      << uploaded.error().message();
  EXPECT_EQ(Seen(store->Requests()).aborts, 1);
}

// A file that changes once the upload has begun fails it, however it
// changes: one that shrinks at the first part it no longer holds, one that
// grows or is rewritten once every part is sent, before the completion.
// Either way the upload is aborted.
TEST(MultipartUploadTest, AFileThatChangesWhileRead) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string error;  // after the file's path
    std::size_t parts_sent;
  };
  const std::size_t size = 5 * kKiB;
  const std::string changed_during_upload = ": the file changed during the upload";
  const Case cases[] = {
      {"grows", [&](const fs::path& path) { fs::resize_file(path, size + 700); }, changed_during_upload, 5},
      {"other bytes, the same size", [&](const fs::path& path) { s3test::Overwrite(path, RandomBytes(size, 9)); },
       changed_during_upload, 5},
      {"shrinks into part 3", [&](const fs::path& path) { fs::resize_file(path, 2 * kKiB + 500); },
       ": the file ended early; was it changed during the upload?", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadFiles files;
    const fs::path path = files.Write("obj.bin", RandomBytes(size, 8));
    // The file changes once the upload has been created, before any part is read.
    auto store = StartStore([&](const RecordedRequest& request) -> std::optional<ScriptedAnswer> {
      if (request.method == "POST" && request.query == "uploads=") c.change(path);
      return std::nullopt;
    });
    ASSERT_NE(store, nullptr);
    const awss3::Client client = NewClient(*store);
    const awss3::Uploader uploader(client, Parts(kKiB, 1));
    const auto uploaded = Upload(uploader, path);

    ASSERT_FALSE(uploaded);
    const std::string step = c.parts_sent == 5 ? "upload bkt/dir/obj.bin" : "upload part 3 of bkt/dir/obj.bin";
    EXPECT_EQ(uploaded.error().message(), step + ": read " + path.string() + c.error);
    const Seen seen(store->Requests());
    EXPECT_EQ(seen.part_bodies.size(), c.parts_sent);
    EXPECT_EQ(seen.completes, 0);
    EXPECT_EQ(seen.aborts, 1);
  }
}

}  // namespace
