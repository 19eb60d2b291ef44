// One line of "instance.json" or "group.json" read as an inventory record, then
// shown the way log lines show it; the record reader held to nlohmann's strict
// parser (the same value or the same error text); and the UTF-8 repairs that
// reading and the product types of vpack folders rely on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commons/strutil/utf8.h"
#include "errors/error.h"
#include "fuzz/require.h"
#include "tests/vx8importer/inventory/strict_json_oracle.h"
#include "vx8importer/inventory/inventory_record.h"
#include "vx8importer/inventory/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  const std::string valid = strutil::ValidUtf8(line);
  fuzz::Require(strutil::IsValidUtf8(valid), "ValidUtf8 leaves a byte that is not UTF-8");
  fuzz::Require(strutil::IsValidUtf8(line) == (valid == line), "IsValidUtf8 and ValidUtf8 disagree");
  fuzz::Require(strutil::IsValidUtf8(strutil::ToUpperUtf8(line)), "ToUpperUtf8 writes a byte that is not UTF-8");

  const auto read = vx8importer::ReadRecordJson(valid);
  // Only the depth limit is the reader's own.
  if (read || !errors::Is(read.error(), vx8importer::ErrNestingTooDeep)) {
    fuzz::Require(json_oracle::Outcome(read) == json_oracle::Outcome(json_oracle::Read(valid)),
                  "the record reader and the strict parser disagree");
  }

  auto record = vx8importer::DecodeInventoryRecord(line);
  if (!record) return 0;
  fuzz::Require(record->is_object(), "a decoded record is not an object");
  // Every text of the record is valid UTF-8, or writing it as JSON would throw.
  (void)record->dump();
  const std::string shown = vx8importer::FormatInventoryRecord(*record);
  fuzz::Require(shown.starts_with("map[") && shown.ends_with("]"), "a record is not shown as a map");
  return 0;
}
