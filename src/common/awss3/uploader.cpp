#include "common/awss3/uploader.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/awss3/exchange.h"
#include "common/awss3/xml_text.h"

namespace awss3 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMaxParts = 10'000;
constexpr std::string_view kXmlContentType = "application/xml";
constexpr int kIdlePollMs = 100;

std::string ObjectName(std::string_view bucket, std::string_view key) {
  return std::string(bucket) + "/" + std::string(key);
}

std::string UploadIdQuery(const std::string& upload_id) { return "uploadId=" + UriEncode(upload_id); }

struct MultiDeleter {
  void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};

// One part on its way: its bytes, its request and where its attempts stand.
struct PartSlot {
  std::vector<char> buffer;
  std::unique_ptr<Exchange> exchange;
  std::uint64_t part_number = 0;  // 0: the slot is free
  int attempt = 0;
  bool on_the_wire = false;
  Clock::time_point retry_at;
};

// Sends the parts of one multipart upload, at most `slots.size()` at once,
// and returns their ETags in part order. Stops at the first part that fails
// for good; parts still on the wire are dropped.
class PartTransfers {
 public:
  PartTransfers(const Client& client, std::string_view bucket, std::string_view key, const std::string& upload_id,
                const InputFile& file, std::uint64_t size, std::size_t part_size, std::size_t parts_in_flight)
      : client_(client), bucket_(bucket), key_(key), upload_id_(upload_id), file_(file), size_(size),
        part_size_(part_size), count_((size + part_size - 1) / part_size), multi_(curl_multi_init()),
        slots_(std::min<std::uint64_t>(parts_in_flight, count_)) {}

  ~PartTransfers() {
    for (auto& slot : slots_) {
      if (slot.on_the_wire) curl_multi_remove_handle(multi_.get(), slot.exchange->handle());
    }
  }

  Result<std::vector<std::string>> Run() {
    std::vector<std::string> etags(count_);
    std::uint64_t next = 1, finished = 0;
    while (finished < count_) {
      for (auto& slot : slots_) {
        if (slot.part_number == 0 && next <= count_) {
          if (auto started = Start(slot, next++); !started) return Fail(started.error());
        } else if (slot.part_number != 0 && !slot.on_the_wire && Clock::now() >= slot.retry_at) {
          slot.exchange->Rewind();
          ++slot.attempt;
          Send(slot);
        }
      }
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        PartSlot& slot = SlotOf(message->easy_handle);
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(multi_.get(), message->easy_handle);
        slot.on_the_wire = false;
        if (slot.attempt < kMaxAttempts && slot.exchange->Transient(code)) {
          slot.retry_at = Clock::now() + Exchange::Backoff(slot.attempt + 1);
          continue;
        }
        if (auto outcome = slot.exchange->Outcome(code); !outcome) return Fail(PartError(slot, outcome.error()));
        std::string etag = slot.exchange->ResponseHeader("ETag");
        if (etag.empty()) return Fail(PartError(slot, errors::Error("the answer has no ETag")));
        etags[slot.part_number - 1] = std::move(etag);
        slot.exchange.reset();
        slot.part_number = 0;
        ++finished;
      }
      if (finished < count_) curl_multi_poll(multi_.get(), nullptr, 0, kIdlePollMs, nullptr);
    }
    return etags;
  }

 private:
  Status Start(PartSlot& slot, std::uint64_t part_number) {
    slot.part_number = part_number;
    slot.attempt = 1;
    const std::uint64_t offset = (part_number - 1) * part_size_;
    slot.buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(part_size_, size_ - offset)));
    if (auto read = file_.ReadAt(offset, slot.buffer); !read) return Fail(PartError(slot, read.error()));
    const std::string query = "partNumber=" + std::to_string(part_number) + "&" + UploadIdQuery(upload_id_);
    slot.exchange = std::make_unique<Exchange>(
        client_, ExchangeRequest{"PUT", client_.ObjectUrl(bucket_, key_, query), std::string(kObjectContentType),
                             slot.buffer});
    Send(slot);
    return {};
  }

  void Send(PartSlot& slot) {
    curl_multi_add_handle(multi_.get(), slot.exchange->handle());
    slot.on_the_wire = true;
  }

  PartSlot& SlotOf(CURL* handle) {
    return *std::find_if(slots_.begin(), slots_.end(),
                         [&](const PartSlot& slot) { return slot.exchange && slot.exchange->handle() == handle; });
  }

  errors::Error PartError(const PartSlot& slot, const errors::Error& cause) const {
    return errors::Wrap("upload part " + std::to_string(slot.part_number) + " of " + ObjectName(bucket_, key_), cause);
  }

  const Client& client_;
  std::string_view bucket_;
  std::string_view key_;
  const std::string& upload_id_;
  const InputFile& file_;
  const std::uint64_t size_;
  const std::size_t part_size_;
  const std::uint64_t count_;
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  std::vector<PartSlot> slots_;  // destroyed before multi_, after the destructor has detached them
};

std::string CompletionBody(const std::vector<std::string>& etags) {
  std::string xml = "<CompleteMultipartUpload>";
  for (std::size_t i = 0; i < etags.size(); ++i) {
    xml += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>" + XmlEscape(etags[i]) +
           "</ETag></Part>";
  }
  return xml + "</CompleteMultipartUpload>";
}

}  // namespace

Uploader::Uploader(const Client& client, UploaderOptions options) : client_(client), options_(options) {
  options_.part_size = std::max<std::size_t>(options_.part_size, 1);
  options_.parts_in_flight = std::max<std::size_t>(options_.parts_in_flight, 1);
}

Status Uploader::Upload(std::string_view bucket, std::string_view key, const InputFile& file) const {
  auto size = file.Size();
  if (!size) return Fail(size.error());
  const std::uint64_t needed_part_size = (*size + kMaxParts - 1) / kMaxParts;
  const auto part_size = static_cast<std::size_t>(std::max<std::uint64_t>(options_.part_size, needed_part_size));
  if (*size <= part_size) return PutObject(bucket, key, file, *size);
  return MultipartUpload(bucket, key, file, *size, part_size);
}

Status Uploader::PutObject(std::string_view bucket, std::string_view key, const InputFile& file,
                           std::uint64_t size) const {
  const std::string context = "put object " + ObjectName(bucket, key);
  std::vector<char> body(static_cast<std::size_t>(size));
  if (auto read = file.ReadAt(0, body); !read) return FailWrap(context, read.error());
  Exchange put(client_, {"PUT", client_.ObjectUrl(bucket, key), std::string(kObjectContentType), body});
  if (auto sent = put.Perform(); !sent) return FailWrap(context, sent.error());
  return {};
}

Status Uploader::MultipartUpload(std::string_view bucket, std::string_view key, const InputFile& file,
                                 std::uint64_t size, std::size_t part_size) const {
  const std::string object = ObjectName(bucket, key);

  Exchange create(client_, {"POST", client_.ObjectUrl(bucket, key, "uploads="), std::string(kObjectContentType), {}});
  if (auto created = create.Perform(); !created) return FailWrap("create multipart upload " + object, created.error());
  const auto upload_id = ElementText(create.response_body(), "UploadId");
  if (!upload_id || upload_id->empty()) {
    return Fail("create multipart upload " + object + ": the answer has no UploadId");
  }

  auto finish = [&]() -> Status {
    auto etags = PartTransfers(client_, bucket, key, *upload_id, file, size, part_size, options_.parts_in_flight).Run();
    if (!etags) return Fail(etags.error());
    const std::string body = CompletionBody(*etags);
    Exchange complete(client_, {"POST", client_.ObjectUrl(bucket, key, UploadIdQuery(*upload_id)),
                                std::string(kXmlContentType), body});
    if (auto completed = complete.Perform(); !completed) {
      return FailWrap("complete multipart upload " + object, completed.error());
    }
    return {};
  };
  auto finished = finish();
  if (finished) return {};

  // Parts already stored would otherwise stay (and be billed) for good.
  Exchange abort(client_, {"DELETE", client_.ObjectUrl(bucket, key, UploadIdQuery(*upload_id)),
                           std::string(kObjectContentType), {}});
  if (auto aborted = abort.Perform(); !aborted) {
    return Fail(errors::Error::WithCause(
        finished.error().message() + " (abort multipart upload also failed: " + aborted.error().message() + ")",
        finished.error()));
  }
  return finished;
}

}  // namespace awss3
