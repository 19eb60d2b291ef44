// The object store as the tool reaches it: moto behind the console stand-in,
// which checks SigV4 signatures. Requests are signed by libcurl
// (CURLOPT_AWS_SIGV4), an implementation independent of the stand-in's.

#include <openssl/sha.h>

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "object_store.h"
#include "test_http.h"

namespace {

using devplatform_test::HttpRequest;
using devplatform_test::HttpResponse;
using devplatform_test::Send;
using devplatform_test::Signing;
using devplatform_test::XmlElement;
using testsupport::ObjectStore;

// Hex SHA-256 of a body of zero bytes. One GET below passes it as its payload hash, where the
// other requests without a body keep the UNSIGNED-PAYLOAD default.
constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The cases share one running store, so each writes under keys of its own; a case that reused
// another's key could see a leftover object where it expects a 404. Requests go through Request,
// which signs with whatever credentials the case hands it.
class ObjectStoreStandIn : public testing::Test {
 protected:
  // One store for the cases of a run: moto takes seconds to start.
  static void SetUpTestSuite() {
    // A failed start is only recorded here. SetUp then reports it in every case, with the message
    // kept in start_error_.
    auto started = ObjectStore::Start();
    if (started) {
      store_ = std::move(*started);
    } else {
      start_error_ = started.error().message();
    }
  }
  // Stops the store when the suite ends instead of leaving it to the destruction of statics at
  // process exit.
  static void TearDownTestSuite() { store_.reset(); }

  // A fatal failure in SetUp makes GoogleTest skip the test body, so Right, Request and
  // Diagnostics can dereference store_ without checking it.
  void SetUp() override { ASSERT_TRUE(store_) << start_error_; }

  // The region is left at the default of Signing, us-east-1; the wrong-region case below relies on
  // that being the accepted one.
  Signing Right() const { return {store_->access_key_id(), store_->secret_access_key()}; }

  // A request under /vantor/files, signed by `signing` (nullopt: unsigned),
  // with UNSIGNED-PAYLOAD unless a digest is given.
  HttpResponse Request(std::string method, const std::string& path, std::optional<std::string> body,
                       std::optional<Signing> signing, std::string payload_hash = "UNSIGNED-PAYLOAD",
                       std::string content_type = "application/octet-stream") const {
    // The path is appended as it stands, so callers must percent-encode it themselves. libcurl
    // signs the x-amz-content-sha256 value it is given rather than hashing the body, which lets a
    // case claim a digest that does not fit.
    return Send({.method = std::move(method),
                 .url = store_->endpoint() + path,
                 .body = std::move(body),
                 .headers = {{"x-amz-content-sha256", std::move(payload_hash)},
                             {"Content-Type", std::move(content_type)}},
                 .signing = std::move(signing)});
  }

  // Holds both logs, because a failed request may have been turned down by the console in front or
  // by moto behind it.
  std::string Diagnostics() const { return store_->console().Log() + "\n--- moto ---\n" + store_->Log(); }

  // Null before SetUpTestSuite has succeeded and again after TearDownTestSuite.
  static std::unique_ptr<ObjectStore> store_;
  static std::string start_error_;
};

std::unique_ptr<ObjectStore> ObjectStoreStandIn::store_;
std::string ObjectStoreStandIn::start_error_;

std::string HexByte(unsigned char byte) {
  // Two hex digits and the terminating NUL; the zero padding keeps small bytes at two digits, so
  // 10 becomes "0a".
  char text[3];
  std::snprintf(text, sizeof text, "%02x", byte);
  return text;
}

// Every byte value, several times over: a body that text handling would mangle.
std::string BinaryBody(size_t size) {
  std::string body(size, '\0');
  // Since 7 and 256 share no factor, each run of 256 bytes holds every value once. Adding i / 256
  // shifts the next run by one (byte 0 is 0, byte 256 is 1), so neighbouring blocks differ and a
  // swapped or repeated one shows up in a comparison.
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 256) % 256);
  return body;
}

// Gives 64 lower-case hex digits, the form x-amz-content-sha256 carries.
std::string Sha256Of(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string hex;
  for (const unsigned char byte : digest) hex += HexByte(byte);
  return hex;
}

// The steps build on each other: the reads and the listing need the object from the PUT, and the
// last GET needs the DELETE to have worked.
TEST_F(ObjectStoreStandIn, SignedPutGetListDeleteRoundTrip) {
  const std::string body = BinaryBody(70'000);
  // A key that needs percent-encoding: the signature covers the path as sent.
  const std::string path = "/znvantor-vpack/KIOSK/1.0/file%20name%281%29%E2%82%AC.bin";

  const auto put = Request("PUT", path, body, Right());
  ASSERT_EQ(put.status, 200) << put.error << put.body << Diagnostics();
  EXPECT_FALSE(put.Header("ETag").empty());

  // Signs a real digest instead of UNSIGNED-PAYLOAD, so the round trip covers both kinds of
  // payload hash.
  const auto get = Request("GET", path, std::nullopt, Right(), kEmptySha256);
  ASSERT_EQ(get.status, 200) << get.body;
  // Compared inside EXPECT_TRUE so that a mismatch prints a size and not 70,000 binary bytes.
  EXPECT_TRUE(get.body == body) << "the object came back changed (" << get.body.size() << " bytes)";
  EXPECT_EQ(get.Header("Content-Type"), "application/octet-stream");

  // A HEAD answer has no body, so the size is checked through the Content-Length header, here
  // "70000".
  const auto head = Request("HEAD", path, std::nullopt, Right());
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(body.size()));

  // A query whose values need encoding reaches the store intact.
  const auto listed = Request("GET", "/znvantor-vpack?list-type=2&prefix=KIOSK%2F1.0%2Ffile%20", std::nullopt,
                              Right());
  ASSERT_EQ(listed.status, 200) << listed.body;
  // The listing gives the decoded key: %20 has become a space, %28 and %29 the parentheses, and
  // %E2%82%AC the euro sign.
  EXPECT_EQ(XmlElement(listed.body, "Key"), "KIOSK/1.0/file name(1)\u20ac.bin") << listed.body;

  const auto deleted = Request("DELETE", path, std::nullopt, Right());
  EXPECT_EQ(deleted.status, 204) << deleted.body;
  // A correctly signed GET, so the 404 means that the object is gone and not that access was
  // refused.
  EXPECT_EQ(Request("GET", path, std::nullopt, Right()).status, 404);
}

TEST_F(ObjectStoreStandIn, RefusesRequestsNotSignedWithItsKey) {
  struct Case {
    const char* name;
    std::optional<Signing> signing;
    long status;
    const char* code;
  };
  // Each row departs from the accepted credentials in one respect, so the expected code shows
  // which check refused it. The wrong-region row uses the right key and secret and fails on its
  // scope alone, with 400 instead of 403.
  const Case cases[] = {
      {"wrong secret", Signing{Right().access_key_id, Right().secret_access_key + "x"}, 403,
       "SignatureDoesNotMatch"},
      {"unknown key", Signing{"AKIAUNKNOWNKEY000000", Right().secret_access_key}, 403, "InvalidAccessKeyId"},
      {"wrong region", Signing{Right().access_key_id, Right().secret_access_key, "eu-west-1"}, 400,
       "AuthorizationHeaderMalformed"},
      {"no signature", std::nullopt, 403, "AccessDenied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index gives each case its own key, refused-0 to refused-3, so an object stored by
    // one row cannot be mistaken for another's.
    const std::string path = "/zncore/refused-" + std::to_string(&c - cases);
    const auto put = Request("PUT", path, "must not be stored", c.signing);
    EXPECT_EQ(put.status, c.status) << put.error << put.body;
    EXPECT_EQ(XmlElement(put.body, "Code"), c.code) << put.body;
    // Read back with the right credentials, to show that the refused PUT left nothing behind.
    EXPECT_EQ(Request("GET", path, std::nullopt, Right()).status, 404);
  }
}

TEST_F(ObjectStoreStandIn, MultipartUploadWithAFiveMiBPartPasses) {
  const std::string path = "/zncore/vpack/big.bin";
  // S3 demands at least 5 MiB for every part but the last. This one has 5,242,881 bytes, one more
  // than that.
  const std::string first = BinaryBody(5 * 1024 * 1024 + 1);
  const std::string second = "the last, small part";

  // "uploads=" is the canonical form of the bare "uploads" flag.
  const auto created = Request("POST", path + "?uploads=", "", Right());
  ASSERT_EQ(created.status, 200) << created.body << Diagnostics();
  // Every later request of the upload names this id, so the test stops if it is missing.
  const std::string upload_id = XmlElement(created.body, "UploadId");
  ASSERT_FALSE(upload_id.empty()) << created.body;

  std::string etags[2];
  const std::string* parts[2] = {&first, &second};
  for (int number = 1; number <= 2; ++number) {
    // Part numbers start at 1 while the arrays start at 0, hence number - 1.
    const auto part = Request("PUT", path + "?partNumber=" + std::to_string(number) + "&uploadId=" + upload_id,
                              *parts[number - 1], Right());
    ASSERT_EQ(part.status, 200) << "part " << number << ": " << part.error << part.body << Diagnostics();
    // Kept exactly as the header gave it, because the completing request must quote it for this
    // part.
    etags[number - 1] = part.Header("ETag");
    ASSERT_FALSE(etags[number - 1].empty());
  }
  // The parts are listed in ascending number, the order in which they are joined.
  const std::string complete = "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>" + etags[0] +
                               "</ETag></Part><Part><PartNumber>2</PartNumber><ETag>" + etags[1] +
                               "</ETag></Part></CompleteMultipartUpload>";
  const auto completed = Request("POST", path + "?uploadId=" + upload_id, complete, Right(),
                                 "UNSIGNED-PAYLOAD", "application/xml");
  ASSERT_EQ(completed.status, 200) << completed.body;
  // The answer names the key without its bucket: /zncore/vpack/big.bin gives "vpack/big.bin".
  EXPECT_EQ(XmlElement(completed.body, "Key"), "vpack/big.bin") << completed.body;

  const auto get = Request("GET", path, std::nullopt, Right());
  ASSERT_EQ(get.status, 200);
  // Checked apart from the content, because the comparison below prints no sizes when it fails.
  EXPECT_EQ(get.body.size(), first.size() + second.size());
  EXPECT_TRUE(get.body == first + second) << "the assembled object differs from its parts";
}

TEST_F(ObjectStoreStandIn, BodyMustMatchTheDigestItWasSignedWith) {
  const std::string body = BinaryBody(3 * 1024 * 1024);  // several reads: the digest spans chunks

  const auto matching = Request("PUT", "/zncore/digest/ok.bin", body, Right(), Sha256Of(body));
  EXPECT_EQ(matching.status, 200) << matching.body << Diagnostics();
  EXPECT_EQ(Request("GET", "/zncore/digest/ok.bin", std::nullopt, Right()).body.size(), body.size());

  // The signature is valid, since it covers the claimed digest and not the bytes. Only hashing the
  // received body can reveal the mismatch, hence a 400 with its own code rather than a signature
  // error.
  const auto wrong = Request("PUT", "/zncore/digest/bad.bin", body, Right(), Sha256Of(body + "x"));
  EXPECT_EQ(wrong.status, 400) << wrong.body;
  EXPECT_EQ(XmlElement(wrong.body, "Code"), "XAmzContentSHA256Mismatch");
  EXPECT_EQ(Request("GET", "/zncore/digest/bad.bin", std::nullopt, Right()).status, 404)
      << "a body that failed its digest was stored";
}

}  // namespace
