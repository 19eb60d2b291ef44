#include "common/awss3/uploader.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/awss3/exchange.h"
#include "common/awss3/xml_text.h"
#include "errors/caught.h"

namespace awss3 {
namespace {

constexpr std::uint64_t kMaxParts = 10'000;
// S3 takes at most 5 GiB in one request.
constexpr std::uint64_t kMaxRequestBytes = std::uint64_t{5} << 30;
// Each part in flight is a thread and a connection of its own.
constexpr std::size_t kMaxPartsInFlight = 64;
constexpr std::string_view kXmlContentType = "application/xml";

std::string ObjectName(std::string_view bucket, std::string_view key) {
  return std::string(bucket) + "/" + std::string(key);
}

// The id is text chosen by the store, so it is encoded before it joins a query.
std::string UploadIdQuery(const std::string& upload_id) { return "uploadId=" + UriEncode(upload_id); }

// Sends the parts of one multipart upload and returns their ETags in part
// order. Workers take part numbers in turn, so the parts on the wire are
// always the next ones; the first part that fails for good stops every
// worker, and parts still on the wire are cut off.
class PartTransfers {
 public:
  // Keeps references and views, so the arguments must outlive the object. The part count rounds
  // up: 25 bytes in parts of 10 give (25 + 9) / 10 = 3. `part_size` must not be zero.
  PartTransfers(const Client& client, ConnectionPool& connections, std::string_view bucket, std::string_view key,
                const std::string& upload_id, const InputFile& file, std::uint64_t size, std::size_t part_size)
      : client_(client), connections_(connections), bucket_(bucket), key_(key), upload_id_(upload_id), file_(file),
        size_(size), part_size_(part_size), count_((size + part_size - 1) / part_size), etags_(count_) {}

  Result<std::vector<std::string>> Run(std::size_t parts_in_flight) {
    const auto workers = static_cast<std::size_t>(std::min<std::uint64_t>(parts_in_flight, count_));
    {
      std::vector<std::jthread> helpers;
      helpers.reserve(workers - 1);
      for (std::size_t i = 1; i < workers; ++i) {
        try {
          helpers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
          break;  // a thread the system cannot give: fewer parts in flight
        }
      }
      Work();
    }
    if (failure_) return Fail(*failure_);
    return std::move(etags_);
  }

 private:
  // A worker that meets an exception (memory used up) stops the others with
  // it, as with a part that failed.
  void Work() {
    try {
      SendParts();
    } catch (...) {
      Stop(errors::CaughtException());
    }
  }

  void SendParts() {
    auto connection = connections_.Take();
    while (!stop_.load(std::memory_order_relaxed)) {
      const std::uint64_t part_number = next_.fetch_add(1, std::memory_order_relaxed);
      if (part_number > count_) return;
      if (auto sent = SendPart(*connection, part_number); !sent) {
        Stop(errors::Wrap("upload part " + std::to_string(part_number) + " of " + ObjectName(bucket_, key_),
                          sent.error()));
        return;
      }
    }
  }

  Status SendPart(Connection& connection, std::uint64_t part_number) {
    const std::uint64_t offset = (part_number - 1) * part_size_;
    const std::string query = "partNumber=" + std::to_string(part_number) + "&" + UploadIdQuery(upload_id_);
    Exchange put(connection, client_,
                 {"PUT", client_.ObjectUrl(bucket_, key_, query), std::string(kObjectContentType),
                  RequestBody::FromFile(file_, offset, std::min<std::uint64_t>(part_size_, size_ - offset)),
                  &stop_});
    // The exchange has checked the ETag against the part's bytes.
    if (auto sent = put.Perform(); !sent) return sent;
    etags_[part_number - 1] = put.ResponseHeader("ETag");
    return {};
  }

  // Keeps the first failure; the ones it causes in other workers (cut-off
  // transfers) say nothing new.
  void Stop(errors::Error error) {
    // `failure_` is set before the flag goes up, so a worker cut off by the flag finds it taken
    // and its own error is dropped.
    std::lock_guard lock(failure_mutex_);
    if (!failure_) failure_ = std::move(error);
    stop_.store(true, std::memory_order_relaxed);
  }

  const Client& client_;
  ConnectionPool& connections_;
  std::string_view bucket_;
  std::string_view key_;
  const std::string& upload_id_;
  const InputFile& file_;
  const std::uint64_t size_;
  const std::size_t part_size_;
  // Must stay declared before `etags_`, whose initializer takes its size from here.
  const std::uint64_t count_;
  std::vector<std::string> etags_;  // each written by the worker that sent its part
  std::atomic<std::uint64_t> next_{1};
  std::atomic<bool> stop_{false};
  std::mutex failure_mutex_;
  std::optional<errors::Error> failure_;
};

// The position gives the part number: `etags[0]` is listed as part 1. Quotes that belong to an
// ETag are escaped along with it.
std::string CompletionBody(const std::vector<std::string>& etags) {
  std::string xml = "<CompleteMultipartUpload>";
  for (std::size_t i = 0; i < etags.size(); ++i) {
    xml += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>" + XmlEscape(etags[i]) +
           "</ETag></Part>";
  }
  return xml + "</CompleteMultipartUpload>";
}

// The file's bytes have not changed since `version` was taken, when the
// upload began: a file written to while it was read would leave an object
// that is neither its old content nor its new.
Status Unchanged(const InputFile& file, const FileVersion& version) {
  auto now = file.Version();
  if (!now) return Fail(now.error());
  if (*now != version) return Fail("read " + file.path().string() + ": the file changed during the upload");
  return {};
}

// `failed`, telling also of the clean-up after it when that failed too.
Status CleanedUpAfter(Status failed, std::string_view clean_up, const Status& cleaned) {
  if (cleaned) return failed;
  return Fail(errors::Error::WithCause(failed.error().message() + " (" + std::string(clean_up) +
                                           " also failed: " + cleaned.error().message() + ")",
                                       failed.error()));
}

// The options as the uploader holds them: each within what S3 takes.
UploaderOptions Bounded(UploaderOptions options) {
  options.multipart_threshold = std::min(options.multipart_threshold, kMaxRequestBytes);
  options.part_size = std::clamp<std::size_t>(options.part_size, 1, kMaxRequestBytes);
  options.parts_in_flight = std::clamp<std::size_t>(options.parts_in_flight, 1, kMaxPartsInFlight);
  return options;
}

}  // namespace

UploadPlan PlanUpload(std::uint64_t size, const UploaderOptions& options) {
  const UploaderOptions bounded = Bounded(options);
  if (size <= bounded.multipart_threshold) return UploadPlan{};
  const std::uint64_t needed_part_size = (size + kMaxParts - 1) / kMaxParts;
  return UploadPlan{.multipart = true, .part_size = std::max<std::uint64_t>(bounded.part_size, needed_part_size)};
}

Uploader::Uploader(const Client& client, UploaderOptions options) : client_(client), options_(Bounded(options)) {}

Status Uploader::Upload(std::string_view bucket, std::string_view key, const InputFile& file) const {
  auto version = file.Version();
  if (!version) return Fail(version.error());
  const UploadPlan plan = PlanUpload(version->size, options_);
  if (!plan.multipart) return PutObject(bucket, key, file, *version);
  return MultipartUpload(bucket, key, file, *version, static_cast<std::size_t>(plan.part_size));
}

Status Uploader::PutObject(std::string_view bucket, std::string_view key, const InputFile& file,
                           const FileVersion& version) const {
  const std::string context = "put object " + ObjectName(bucket, key);
  const std::string url = client_.ObjectUrl(bucket, key);
  bool stored = false;
  Status put = [&]() -> Status {
    auto connection = connections_.Take();
    Exchange exchange(*connection, client_,
                      {"PUT", url, std::string(kObjectContentType), RequestBody::FromFile(file, 0, version.size)});
    Status sent = exchange.Perform();
    stored = exchange.Accepted();
    if (!sent) return sent;
    return Unchanged(file, version);
  }();
  if (put) return {};
  if (!stored) return FailWrap(context, put.error());
  // The store took a body that is not the file as it was: it must not stay
  // under the key.
  return CleanedUpAfter(FailWrap(context, put.error()), "delete object",
                        Send({"DELETE", url, std::string(kObjectContentType), {}}));
}

Status Uploader::Send(const ExchangeRequest& request, std::string* answer) const {
  // Declared before the exchange so that it is destroyed after it: the exchange uses the
  // connection until its own end.
  auto connection = connections_.Take();
  Exchange exchange(*connection, client_, request);
  if (auto sent = exchange.Perform(); !sent) return sent;
  if (answer != nullptr) *answer = exchange.response_body();
  return {};
}

Status Uploader::MultipartUpload(std::string_view bucket, std::string_view key, const InputFile& file,
                                 const FileVersion& version, std::size_t part_size) const {
  const std::string object = ObjectName(bucket, key);

  std::string created;
  if (auto sent = Send({"POST", client_.ObjectUrl(bucket, key, "uploads="), std::string(kObjectContentType), {}},
                       &created);
      !sent) {
    return FailWrap("create multipart upload " + object, sent.error());
  }
  const auto upload_id = ElementText(created, "UploadId");
  if (!upload_id || upload_id->empty()) {
    return Fail("create multipart upload " + object + ": the answer has no UploadId");
  }

  auto finish = [&]() -> Status {
    auto etags = PartTransfers(client_, connections_, bucket, key, *upload_id, file, version.size, part_size)
                     .Run(options_.parts_in_flight);
    if (!etags) return Fail(etags.error());
    if (Status unchanged = Unchanged(file, version); !unchanged) return FailWrap("upload " + object, unchanged.error());
    const std::string body = CompletionBody(*etags);
    if (auto completed = Send({"POST", client_.ObjectUrl(bucket, key, UploadIdQuery(*upload_id)),
                               std::string(kXmlContentType), RequestBody(body)});
        !completed) {
      return FailWrap("complete multipart upload " + object, completed.error());
    }
    return {};
  };
  auto finished = finish();
  if (finished) return {};

  // Parts already stored would otherwise stay (and be billed) for good.
  return CleanedUpAfter(std::move(finished), "abort multipart upload",
                        Send({"DELETE", client_.ObjectUrl(bucket, key, UploadIdQuery(*upload_id)),
                              std::string(kObjectContentType), {}}));
}

}  // namespace awss3
