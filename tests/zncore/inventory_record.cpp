/*
 * Parses a JSON text, then walks the result in place and replaces each number, integers included,
 * with a double, down through nested arrays and objects.
 */
#include "inventory_record.h"

namespace scanningtest {
namespace {

void NumbersToDoubles(nlohmann::json& value) {
  if (value.is_number()) {
    value = value.get<double>();
  } else if (value.is_structured()) {
    for (nlohmann::json& child : value) NumbersToDoubles(child);
  }
}

}  // namespace

nlohmann::json InventoryRecord(std::string_view json) {
  nlohmann::json record = nlohmann::json::parse(json);
  NumbersToDoubles(record);
  return record;
}

}  // namespace scanningtest
