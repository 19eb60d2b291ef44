/*
 * Finds and converts text by plain string search, with one entity table serving both directions.
 * Both conversions go over the input once and never look again at what they have written.
 */
#include "common/awss3/xml_text.h"

#include <array>
#include <utility>

namespace awss3 {
namespace {

constexpr std::array<std::pair<char, std::string_view>, 5> kEntities{{
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}}};

// Decoding once matters: "&amp;lt;" becomes "&lt;", not "<". An ampersand that starts none of the
// five entities is copied as it stands.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [plain, entity] : kEntities) {
        if (text.substr(i).starts_with(entity)) {
          out.push_back(plain);
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

}  // namespace

// The opening tag must match exactly, so one with attributes is not found. For "Code",
// "<Code>A&amp;B</Code>" gives "A&B"; an empty element gives "", a missing tag nullopt.
std::optional<std::string> ElementText(std::string_view xml, std::string_view name) {
  const std::string open = std::string("<").append(name).append(">");
  const std::string close = std::string("</").append(name).append(">");
  auto start = xml.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  auto end = xml.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return Unescape(xml.substr(start, end - start));
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    bool replaced = false;
    for (const auto& [plain, entity] : kEntities) {
      if (c == plain) {
        out += entity;
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(c);
  }
  return out;
}

}  // namespace awss3
