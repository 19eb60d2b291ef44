/*
 * Computes Signature Version 4 and takes its Authorization header apart. The path is a chain:
 * CanonicalQuery prepares the query for a Request, CanonicalRequest turns that into text,
 * StringToSign hashes the text together with date and scope, and Signature keys the result. Signer
 * and verifier get the same signature only if each step yields identical bytes, so a change in a
 * separator, in sorting or in letter case breaks every signature. The functions keep no state;
 * only Sha256 holds a running computation.
 */
#include "sigv4.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace devconsole::sigv4 {
namespace {

// The high half of each byte comes first and leading zeros stay: the byte 0x0a gives "0a".
std::string Hex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0f]);
  }
  return out;
}

// Returns the 32 raw bytes, not hex, since Signature uses them as the next key. They may contain
// zero bytes, hence the explicit size.
std::string Hmac(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &size);
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Trimmed, with every run of blanks inside reduced to one space.
std::string CanonicalHeaderValue(std::string_view value) {
  std::string out;
  bool in_blank = false;
  for (const char c : Trim(value)) {
    if (c == ' ' || c == '\t') {
      in_blank = true;
      continue;
    }
    // The space is written only once a further character follows, so a run costs one space: "a \t
    // b" gives "a b".
    if (in_blank) out.push_back(' ');
    in_blank = false;
    out.push_back(c);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string UriEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, because isalnum is undefined for negative values and the shifts below must give an
    // index from 0 to 15.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0x0f]);
    }
  }
  return out;
}

// Keeps empty parts: "a,,b" gives three and an empty text gives one empty part. The parts are
// views, so the text behind them must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::string Scope::Text() const { return date + "/" + region + "/" + service + "/aws4_request"; }

std::string Authorization::Text() const {
  std::string headers;
  for (const auto& name : signed_headers) headers += (headers.empty() ? "" : ";") + name;
  return std::string(kAlgorithm) + " Credential=" + access_key_id + "/" + scope.Text() +
         ", SignedHeaders=" + headers + ", Signature=" + signature;
}

Result<Authorization> ParseAuthorization(std::string_view header) {
  header = Trim(header);
  // The size is tested before the character behind the name is read. Requiring a space there
  // refuses longer algorithm names that merely begin with this one.
  if (!header.starts_with(kAlgorithm) || header.size() == kAlgorithm.size() ||
      header[kAlgorithm.size()] != ' ') {
    return Fail("the authorization header does not use " + std::string(kAlgorithm));
  }
  Authorization auth;
  bool have_credential = false;
  bool have_headers = false;
  // Fields may come in any order with blanks around them. Unknown names are ignored, but a part
  // without '=' is refused, which includes the empty part after a trailing comma.
  for (const auto part : Split(header.substr(kAlgorithm.size() + 1), ',')) {
    const auto field = Trim(part);
    const auto equals = field.find('=');
    if (equals == std::string_view::npos) return Fail("the authorization header is malformed");
    const auto name = field.substr(0, equals);
    const auto value = field.substr(equals + 1);
    if (name == "Credential") {
      const auto pieces = Split(value, '/');
      // Exactly five pieces, so a key id containing a slash is refused. Only the length of the
      // date is checked here; VerifyRequest compares date, region and service with what it
      // expects.
      if (pieces.size() != 5 || pieces[4] != "aws4_request" || pieces[0].empty() ||
          pieces[1].size() != 8) {
        return Fail("the credential must read <key>/<YYYYMMDD>/<region>/<service>/aws4_request");
      }
      auth.access_key_id = pieces[0];
      auth.scope = Scope{std::string(pieces[1]), std::string(pieces[2]), std::string(pieces[3])};
      have_credential = true;
    } else if (name == "SignedHeaders") {
      for (const auto header_name : Split(value, ';')) {
        std::string lower(header_name);
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
        auth.signed_headers.push_back(std::move(lower));
      }
      // Taken from the value rather than the list, because splitting an empty value still adds one
      // empty name.
      have_headers = !value.empty();
    } else if (name == "Signature") {
      auth.signature = value;
    }
  }
  if (!have_credential || !have_headers || auth.signature.empty()) {
    return Fail("the authorization header needs Credential, SignedHeaders and Signature");
  }
  return auth;
}

std::string CanonicalQuery(std::string_view raw_query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!raw_query.empty()) {
    for (const auto pair : Split(raw_query, '&')) {
      if (pair.empty()) continue;
      const auto equals = pair.find('=');
      const auto key = pair.substr(0, equals);
      const auto value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
      // Decoding first makes different spellings equal: "%7e" and "~" both end as "~". A '+' is
      // not read as a space and becomes "%2B".
      pairs.emplace_back(UriEncode(PercentDecode(key)), UriEncode(PercentDecode(value)));
    }
  }
  // Sorts the encoded forms, by key and then by value: "b=2&a=%7e&a" gives "a=&a=~&b=2".
  std::ranges::sort(pairs);
  std::string out;
  for (const auto& [key, value] : pairs) out += (out.empty() ? "" : "&") + key + "=" + value;
  return out;
}

std::string CanonicalRequest(const Request& request) {
  std::string headers;
  std::string names;
  for (const auto& [name, value] : request.headers) {
    headers += name + ":" + CanonicalHeaderValue(value) + "\n";
    names += (names.empty() ? "" : ";") + name;
  }
  // Each header line already ends in a newline, so the one added here makes the blank line that
  // the format has between headers and names.
  return request.method + "\n" + request.path + "\n" + request.query + "\n" +
         headers + "\n" + names + "\n" + request.payload_hash;
}

std::string StringToSign(std::string_view amz_date, const Scope& scope,
                         std::string_view canonical_request) {
  return std::string(kAlgorithm) + "\n" + std::string(amz_date) + "\n" + scope.Text() + "\n" +
         Sha256Hex(canonical_request);
}

std::string Signature(std::string_view secret_access_key, const Scope& scope,
                      std::string_view string_to_sign) {
  // Each HMAC result is the key of the next, which narrows the secret to one day, region and
  // service. The order is part of the algorithm.
  std::string key = Hmac("AWS4" + std::string(secret_access_key), scope.date);
  key = Hmac(key, scope.region);
  key = Hmac(key, scope.service);
  key = Hmac(key, "aws4_request");
  const std::string signature = Hmac(key, string_to_sign);
  // Overwrites the signing key before its memory is released; OPENSSL_cleanse is used because an
  // ordinary clear of a dying buffer may be optimised away.
  OPENSSL_cleanse(key.data(), key.size());
  return Hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after the sign, so "%4" and "%zz" stay as they are. Decoded bytes are
    // not looked at again: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string Sha256Hex(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  return Hex(digest.data(), digest.size());
}

Sha256::Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
}

void Sha256::Update(const char* data, size_t size) { EVP_DigestUpdate(context_.get(), data, size); }

// Finalises the context, so no Update may follow; use a new object for the next digest.
std::string Sha256::HexDigest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(context_.get(), digest.data(), &size);
  return Hex(digest.data(), size);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Differing lengths return at once, which reveals only the length. The comparison respects case,
  // so a signature in upper-case hex does not match.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace devconsole::sigv4
