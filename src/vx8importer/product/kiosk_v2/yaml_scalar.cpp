#include "vx8importer/product/kiosk_v2/yaml_scalar.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include <regex.h>

#include <fmt/format.h>

namespace kiosk_v2 {
namespace {

// Plain words that YAML 1.1 or 1.2 readers resolve to a null or a boolean,
// and the merge and value keys of YAML 1.1.
constexpr std::string_view kReservedWords[] = {
    "~",   "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
    "y",   "Y",    "yes",  "Yes",  "YES",  "n",    "N",    "no",    "No",    "NO",
    "on",  "On",   "ON",   "off",  "Off",  "OFF",  "<<",   "="};

// The plain forms that YAML 1.1's types (int, float, timestamp) and YAML
// 1.2's core schema (int, float) resolve to a number or a time, each pattern
// as its schema writes it; the 1.2 JSON schema's forms are among the core's.
// One reading is settled: 1.1 writes the float's fraction as "[0-9.]*", which
// taken literally would make "10.0.1" a float, where its readers take digits
// and underscores only, and read version texts as text.
constexpr std::string_view kNumbersAndTimes[] = {
    // YAML 1.1 int: binary, octal, decimal, hexadecimal, sexagesimal.
    "[-+]?0b[01_]+",
    "[-+]?0[0-7_]+",
    "[-+]?(0|[1-9][0-9_]*)",
    "[-+]?0x[0-9a-fA-F_]+",
    "[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+",
    // YAML 1.1 float: decimal, sexagesimal, infinity, not a number.
    "[-+]?([0-9][0-9_]*)?\\.[0-9_]*([eE][-+][0-9]+)?",
    "[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*",
    "[-+]?\\.(inf|Inf|INF)",
    "\\.(nan|NaN|NAN)",
    // YAML 1.1 timestamp: a date, or a date and a time with an optional zone.
    "[0-9]{4}-[0-9]{2}-[0-9]{2}",
    "[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
    "([ \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?",
    // YAML 1.2 core int: decimal, octal, hexadecimal.
    "[-+]?[0-9]+",
    "0o[0-7]+",
    "0x[0-9a-fA-F]+",
    // YAML 1.2 core float (infinity and not a number as in 1.1).
    "[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?",
};

// The patterns above as one POSIX extended expression for the whole text.
// The C library's matcher runs it as an automaton, with no recursion that
// grows with the text, so a text of any length is matched.
class NumberOrTime {
 public:
  NumberOrTime() {
    std::string pattern = "^(";
    for (std::string_view alternative : kNumbersAndTimes) {
      if (pattern.size() > 2) pattern += '|';
      pattern += alternative;
    }
    pattern += ")$";
    compiled_ = regcomp(&expression_, pattern.c_str(), REG_EXTENDED | REG_NOSUB) == 0;
  }
  ~NumberOrTime() {
    if (compiled_) regfree(&expression_);
  }
  NumberOrTime(const NumberOrTime&) = delete;
  NumberOrTime& operator=(const NumberOrTime&) = delete;

  // The text holds no NUL (the caller escapes those), so it is a C string.
  // Were the fixed pattern ever refused, every candidate is quoted: a quoted
  // text always reads back as itself.
  bool Matches(const std::string& text) const {
    return !compiled_ || regexec(&expression_, text.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  regex_t expression_{};
  bool compiled_ = false;
};

bool ResolvesToOtherThanText(std::string_view text) {
  if (std::ranges::find(kReservedWords, text) != std::end(kReservedWords)) return true;
  // Every number and time begins with a digit, a sign or a point, and is
  // written in ASCII letters, digits, signs, points, colons, underscores and
  // blanks, without NUL.
  const char first = text.front();
  if ((first < '0' || first > '9') && first != '-' && first != '+' && first != '.') return false;
  const bool ascii = std::ranges::all_of(text, [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return false;
  static const NumberOrTime number_or_time;
  return number_or_time.Matches(std::string(text));
}

struct CodePoint {
  char32_t value = 0;
  std::size_t length = 1;
  bool well_formed = true;
};

// The code point at `at`; a byte that does not begin a well-formed UTF-8
// sequence stands for itself and is marked as such.
CodePoint NextCodePoint(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return CodePoint{lead, 1, true};
  const CodePoint stray{lead, 1, false};
  std::size_t length = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  } else {
    return stray;
  }
  if (at + length > text.size()) return stray;
  char32_t value = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return stray;
    value = (value << 6) | (next & 0x3Fu);
  }
  // The smallest code point that needs this many bytes: anything less is an overlong form.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return stray;
  return CodePoint{value, length, true};
}

// Characters that YAML does not allow raw, or that a YAML 1.1 reader takes
// for a line break (U+0085, U+2028, U+2029); the byte order mark too.
bool MustBeEscaped(const CodePoint& point) {
  const char32_t c = point.value;
  return !point.well_formed || c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

bool HasCharacterToEscape(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint point = NextCodePoint(text, at);
    if (MustBeEscaped(point)) return true;
    at += point.length;
  }
  return false;
}

// What a plain scalar in block context cannot be (YAML 1.1 and 1.2 agree):
// one that begins with an indicator, except "-", "?" and ":" followed by a
// non-blank; that begins or ends with a blank; that holds ": " or " #" or
// ends with ":"; or that holds a character to escape. Quote characters and
// the other indicators are ordinary characters inside a plain scalar.
bool CannotStandPlain(std::string_view text) {
  constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  constexpr std::string_view kIndicatorsBeforeText = "-?:";
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  const bool opens_as_text = kIndicatorsBeforeText.find(text.front()) != std::string_view::npos &&
                             text.size() > 1 && !is_blank(text[1]);
  const bool opens_with_indicator = kIndicators.find(text.front()) != std::string_view::npos && !opens_as_text;
  return opens_with_indicator || is_blank(text.front()) || is_blank(text.back()) || text.back() == ':' ||
         text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos ||
         HasCharacterToEscape(text);
}

void AppendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case 0x00: out += "\\0"; return;
    case 0x07: out += "\\a"; return;
    case 0x08: out += "\\b"; return;
    case 0x09: out += "\\t"; return;
    case 0x0A: out += "\\n"; return;
    case 0x0B: out += "\\v"; return;
    case 0x0C: out += "\\f"; return;
    case 0x0D: out += "\\r"; return;
    case 0x1B: out += "\\e"; return;
    default: break;
  }
  if (c <= 0xFF) {
    out += fmt::format("\\x{:02X}", static_cast<unsigned>(c));
  } else {
    out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
  }
}

std::string DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint point = NextCodePoint(text, at);
    if (MustBeEscaped(point)) {
      AppendEscaped(out, point.value);
    } else if (point.value == '"' || point.value == '\\') {
      out += '\\';
      out += static_cast<char>(point.value);
    } else {
      out.append(text.substr(at, point.length));
    }
    at += point.length;
  }
  out += '"';
  return out;
}

}  // namespace

std::string YamlScalar(std::string_view text) {
  if (text.empty() || ResolvesToOtherThanText(text) || CannotStandPlain(text)) return DoubleQuoted(text);
  return std::string(text);
}

}  // namespace kiosk_v2
