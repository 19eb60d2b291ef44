#include "vx8importer/clients/json_answer.h"

#include <string>

#include "common/backuprecord/json_syntax_error.h"
#include "commons/strutil/ascii.h"

namespace vx8importer {

bool IsJSONContentType(std::string_view content_type) {
  // Without a ';' the find gives npos and substr keeps the whole text. "Application/Problem+JSON;
  // charset=utf-8" becomes "application/problem+json", whose subtype "problem+json" passes.
  std::string media = strutil::ToLowerASCII(content_type.substr(0, content_type.find(';')));
  const auto first = media.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  media.erase(0, first);
  const auto slash = media.find('/');
  if (slash == std::string::npos) return false;
  const std::string_view type = std::string_view(media).substr(0, slash);
  const std::string_view subtype = std::string_view(media).substr(slash + 1);
  return (type == "application" || type == "text") && subtype.find("json") != std::string_view::npos;
}

Result<nlohmann::json> ParseJSONAnswer(std::string_view body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's own message quotes the text around the fault; an answer
    // may carry a key or a password, so only the position is told.
    return Fail(backuprecord::JsonSyntaxError(e.byte, body.size()));
  } catch (const nlohmann::json::exception&) {
    return Fail("invalid JSON answer");
  }
}

}  // namespace vx8importer
