#include "vx8importer/inventory/product_importer_record.h"

#include <charconv>
#include <cstdint>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/backuprecord/json_syntax_error.h"
#include "commons/strutil/utf8.h"

namespace vx8importer {
namespace {

// Deeper nesting than this is refused rather than risking the stack of any
// code that walks the record recursively.
constexpr std::size_t kMaxNestingDepth = 10000;

// Builds a record from the parser's events, the way nlohmann's own DOM
// builder does, with every number as a double (exactly as if the text were
// read into a double: an integer is parsed, then rounded to the nearest
// double) and nesting limited. Failures are kept rather than thrown: a
// malformed line is ordinary input here, not an exceptional event.
class RecordBuilder {
 public:
  using json = nlohmann::json;

  explicit RecordBuilder(json& root) : root_(root) {}

  bool null() { return Add(nullptr) != nullptr; }
  bool boolean(bool value) { return Add(value) != nullptr; }
  bool number_integer(json::number_integer_t value) { return Add(static_cast<double>(value)) != nullptr; }
  bool number_unsigned(json::number_unsigned_t value) { return Add(static_cast<double>(value)) != nullptr; }
  bool number_float(json::number_float_t value, const json::string_t& /*text*/) { return Add(value) != nullptr; }
  bool string(json::string_t& value) { return Add(std::move(value)) != nullptr; }
  bool binary(json::binary_t& value) { return Add(std::move(value)) != nullptr; }
  bool start_object(std::size_t /*size*/) { return Open(json::value_t::object); }
  bool start_array(std::size_t /*size*/) { return Open(json::value_t::array); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(json::string_t& name) {
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& /*last_token*/, const Exception& /*error*/) {
    // The parser's own message quotes the text it last read, which may be an
    // `apiKey`: only the position is kept.
    if constexpr (std::is_same_v<Exception, json::parse_error>) {
      failure_ = backuprecord::JsonSyntaxError(position, line_size_);
    } else {
      // A number beyond a double's range; the message would quote it.
      failure_ = "invalid JSON: number out of range";
    }
    return false;
  }

  void set_line_size(std::size_t size) { line_size_ = size; }
  // Why the line was refused; empty while it is not.
  const std::string& failure() const { return failure_; }

 private:
  // Puts `value` where the parser is: the root, the next item of the open
  // list, or the member whose key was read last.
  template <class Value>
  json* Add(Value&& value) {
    if (open_.empty()) {
      root_ = json(std::forward<Value>(value));
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<Value>(value));
      return &parent.back();
    }
    *member_ = json(std::forward<Value>(value));
    return member_;
  }

  bool Open(json::value_t kind) {
    if (open_.size() >= kMaxNestingDepth) {
      failure_ = "exceeded max depth";
      return false;
    }
    open_.push_back(Add(kind));
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  json& root_;
  std::vector<json*> open_;  // the objects and lists being filled, innermost last
  json* member_ = nullptr;
  std::size_t line_size_ = 0;
  std::string failure_;
};

// A double the way a record shows it: the shortest text that reads back as
// the same value, in exponent form when the exponent is below -4 or at least 6.
void AppendNumber(std::string& out, double value) {
  char buffer[64];
  // The scientific form is written first because its exponent decides the layout: 1000000 gives
  // "1e+06" and stays so, while 123456 gives "1.23456e+05" and is written again as "123456".
  auto scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, scientific.ptr);
  int exponent = 0;
  const std::size_t e = text.find('e');
  // `from_chars` refuses a leading plus sign but reads a minus, so only the plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  if (exponent < -4 || exponent >= 6) {
    out += text;
    return;
  }
  auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  out.append(buffer, fixed.ptr);
}

// Nested values recurse into the same string: {"a":[1,null],"b":"x"} becomes map[a:[1 <nil>] b:x].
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
  if (!strutil::IsValidUtf8(line)) {
    repaired = strutil::ValidUtf8(line);
    line = repaired;
  }
  InventoryRecord record;
  RecordBuilder builder(record);
  builder.set_line_size(line.size());
  // The parse stops only where the builder refused the line and kept why.
  if (!nlohmann::json::sax_parse(line, &builder)) return Fail(builder.failure());
  if (record.is_null()) return InventoryRecord::object();
  if (!record.is_object()) {
    return Fail(fmt::format("cannot read a JSON {} as a record, a record is an object", record.type_name()));
  }
  return record;
}

std::string FormatInventoryRecord(const InventoryRecord& record) {
  std::string out;
  // Without this check a null record would print as "<nil>" instead of an empty map.
  if (record.is_null()) return "map[]";
  AppendValue(out, record);
  return out;
}

}  // namespace vx8importer
