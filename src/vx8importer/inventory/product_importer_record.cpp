#include "vx8importer/inventory/product_importer_record.h"

#include <locale.h>
#include <wctype.h>

#include <charconv>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

namespace vx8importer {
namespace {

// Deeper nesting than this is refused rather than risking the stack of any
// code that walks the record recursively.
constexpr int kMaxNestingDepth = 10000;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct Rune {
  char32_t code_point;
  std::size_t length;  // 0: the byte at the position starts no well-formed sequence
};

bool IsContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// The UTF-8 sequence at `pos`: shortest form only, no surrogates, nothing above U+10FFFF.
Rune DecodeRune(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (left >= 2 && IsContinuation(byte(1))) return {char32_t((lead & 0x1Fu) << 6 | (byte(1) & 0x3Fu)), 2};
    return {0, 0};
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    if (left >= 3 && IsContinuation(byte(1), low, high) && IsContinuation(byte(2))) {
      return {char32_t((lead & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu)), 3};
    }
    return {0, 0};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    if (left >= 4 && IsContinuation(byte(1), low, high) && IsContinuation(byte(2)) && IsContinuation(byte(3))) {
      return {char32_t((lead & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu)),
              4};
    }
  }
  return {0, 0};
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = DecodeRune(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

class DepthExceeded : public std::exception {
 public:
  const char* what() const noexcept override { return "exceeded max depth"; }
};

// nlohmann's messages start with "[json.exception.<kind>.<id>] "; the rest is
// what an operator needs.
std::string WithoutExceptionTag(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const std::size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

// A double the way a record shows it: the shortest text that reads back as
// the same value, in exponent form when the exponent is below -4 or at least 6.
void AppendNumber(std::string& out, double value) {
  char buffer[64];
  auto scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, scientific.ptr);
  int exponent = 0;
  const std::size_t e = text.find('e');
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  if (exponent < -4 || exponent >= 6) {
    out += text;
    return;
  }
  auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  out.append(buffer, fixed.ptr);
}

void AppendValue(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += "map[";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ' ';
        first = false;
        out += key;
        out += ':';
        AppendValue(out, item);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ' ';
        first = false;
        AppendValue(out, item);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::string:
      out += value.get_ref<const std::string&>();
      return;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_float:
      AppendNumber(out, value.get<double>());
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::null:
    default:
      out += "<nil>";
      return;
  }
}

}  // namespace

Result<InventoryRecord> DecodeInventoryRecord(std::string_view line) {
  std::string repaired;
  if (!IsValidUtf8(line)) {
    repaired = ValidUtf8(line);
    line = repaired;
  }
  // Every number becomes a double, exactly as if the text were read into a
  // double: the integer parse then rounds to the nearest double.
  auto numbers_as_doubles = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxNestingDepth) {
      throw DepthExceeded();
    }
    if (event == nlohmann::json::parse_event_t::value) {
      if (parsed.is_number_integer() && parsed.is_number_unsigned()) {
        parsed = static_cast<double>(parsed.get<std::uint64_t>());
      } else if (parsed.is_number_integer()) {
        parsed = static_cast<double>(parsed.get<std::int64_t>());
      }
    }
    return true;
  };
  InventoryRecord record;
  try {
    record = nlohmann::json::parse(line, numbers_as_doubles);
  } catch (const DepthExceeded& e) {
    return Fail(e.what());
  } catch (const nlohmann::json::exception& e) {
    return Fail(WithoutExceptionTag(e.what()));
  }
  if (record.is_null()) return InventoryRecord::object();
  if (!record.is_object()) {
    return Fail(fmt::format("cannot read a JSON {} as a record, a record is an object", record.type_name()));
  }
  return record;
}

std::string FormatInventoryRecord(const InventoryRecord& record) {
  std::string out;
  if (record.is_null()) return "map[]";
  AppendValue(out, record);
  return out;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = DecodeRune(text, pos).length;
    if (length == 0) {
      out += kReplacementCharacter;
      ++pos;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string ToUpperUtf8(std::string_view text) {
  // The C.UTF-8 locale carries Unicode's case mappings; built once, never freed.
  static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Rune rune = DecodeRune(text, pos);
    if (rune.length == 0) {
      out += kReplacementCharacter;
      ++pos;
      continue;
    }
    pos += rune.length;
    char32_t upper = rune.code_point;
    if (upper < 0x80) {
      if (upper >= 'a' && upper <= 'z') upper -= 'a' - 'A';
    } else if (utf8_locale != locale_t{}) {
      upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(upper), utf8_locale));
    }
    AppendUtf8(out, upper);
  }
  return out;
}

}  // namespace vx8importer
