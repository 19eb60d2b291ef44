#include "vx8importer/inventory/inventory_record.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "commons/strutil/utf8.h"
#include "vx8importer/inventory/record_json.h"

namespace vx8importer {
namespace {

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

Result<InventoryRecord> DecodeInventoryRecord(std::string_view line, RecordMemory* memory) {
  std::string repaired;
  if (!strutil::IsValidUtf8(line)) {
    repaired = strutil::ValidUtf8(line);
    line = repaired;
  }
  Result<InventoryRecord> record = ReadRecordJson(line, memory);
  if (!record) return record;
  if (record->is_null()) return InventoryRecord::object();
  if (!record->is_object()) {
    return Fail(fmt::format("cannot read a JSON {} as a record, a record is an object", record->type_name()));
  }
  return record;
}

std::string FormatInventoryRecord(const InventoryRecord& record) {
  std::string out;
  if (record.is_null()) return "map[]";
  AppendValue(out, record);
  return out;
}

}  // namespace vx8importer
