#pragma once

// Inventory records as the products importer hands them over: a JSON object
// whose every number was read as a double.

#include <string_view>

#include <nlohmann/json.hpp>

namespace scanningtest {

// Parses `json` and turns every number in it into a double.
nlohmann::json InventoryRecord(std::string_view json);

}  // namespace scanningtest
