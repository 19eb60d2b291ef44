#pragma once

// Helpers for the JSON answers of the console and the setup service.

#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/error.h"

namespace vx8importer {

// True for an application or text media type whose subtype mentions json, in
// any letter case, parameters allowed: "application/json",
// "application/problem+json; charset=utf-8", "TEXT/JSON".
bool IsJSONContentType(std::string_view content_type);

// Parses `body` as JSON; the error says where the text stopped being JSON
// ("invalid JSON: syntax error at byte N", "unexpected end of JSON input"),
// never what it held, for the caller to wrap.
Result<nlohmann::json> ParseJSONAnswer(std::string_view body);

}  // namespace vx8importer
