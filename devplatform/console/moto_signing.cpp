/*
 * Rewrites a path and a query into the form that gets signed for moto. Both are percent-decoded
 * first, and then a small set of bytes must appear as escapes: the path is decoded whole and
 * re-encoded byte by byte, while the query keeps the escapes it was sent with.
 */
#include "moto_signing.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "sigv4.h"

namespace devconsole {
namespace {

bool IsControl(unsigned char byte) { return byte <= 0x20 || byte == 0x7f; }

// The byte must be unsigned so that both halves index the 16 digits: 0x1f gives "%1F".
void AppendEncoded(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0f];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded unless the byte is one moto keeps encoded in a query.
std::string DecodeQueryPart(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape that is cut short or has a non-hex digit is copied as plain text, so "%4" at the
    // end stays "%4".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      const auto byte = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      const bool keep_encoded = IsControl(byte) || byte == '%' || byte == '&' || byte == '=' ||
                                byte == '+' || byte == '#';
      if (keep_encoded) {
        // The escape is copied as sent, including the case of its digits: "a%2Fb%26c" becomes
        // "a/b%26c".
        out.append(text.substr(i, 3));
      } else {
        out.push_back(static_cast<char>(byte));
      }
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string MotoCanonicalPath(std::string_view raw_path) {
  std::string out;
  // "/a%20b%2Fc" becomes "/a%20b/c": the space is encoded again, the slash is not.
  for (const char c : sigv4::PercentDecode(raw_path)) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte) || c == '?' || c == '#') {
      AppendEncoded(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string MotoCanonicalQuery(std::string_view sent_query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start <= sent_query.size() && !sent_query.empty()) {
    const size_t end = std::min(sent_query.find('&', start), sent_query.size());
    const std::string_view pair = sent_query.substr(start, end - start);
    const size_t equals = pair.find('=');
    // Without "=" the whole pair is the key and the value is empty, so "uploads" comes out as
    // "uploads=".
    pairs.emplace_back(DecodeQueryPart(pair.substr(0, equals)),
                       equals == std::string_view::npos ? "" : DecodeQueryPart(pair.substr(equals + 1)));
    start = end + 1;
  }
  // Sorting comes after decoding because escapes would order differently from the bytes they stand
  // for; equal keys are ordered by value.
  std::ranges::sort(pairs);
  std::string out;
  for (const auto& [key, value] : pairs) out += (out.empty() ? "" : "&") + key + "=" + value;
  return out;
}

}  // namespace devconsole
