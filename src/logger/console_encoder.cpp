#include "logger/console_encoder.h"

#include <cctype>

#include <fmt/format.h>

#include "logger/caller_text.h"
#include "logger/json_encoder.h"
#include "logger/time_text.h"

namespace logger {
namespace {

// ANSI colour of each level: debug magenta, info blue, warn yellow, the rest red.
int ColourCode(Level level) {
  switch (level) {
    case Level::kDebug: return 35;
    case Level::kInfo: return 34;
    case Level::kWarn: return 33;
    default: return 31;
  }
}

std::string LevelText(Level level, bool coloured) {
  std::string name(LevelName(level));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!coloured) return name;
  return fmt::format("\x1b[{}m{}\x1b[0m", ColourCode(level), name);
}

}  // namespace

std::string ConsoleEncoder::Encode(const Entry& entry) const {
  std::string line = Iso8601Millis(entry.time);
  line += '\t' + LevelText(entry.level, coloured_);
  line += '\t' + FullCaller(entry.caller);
  line += '\t';
  line += entry.message;
  if (!entry.fixed_fields.empty() || entry.call_fields.size() != 0) {
    std::string object = "{";
    const auto add = [&object](const Field& field) {
      if (object.size() > 1) object += ", ";
      object += JsonText(field.key) + ": " + JsonText(field.value);
    };
    for (const Field& field : entry.fixed_fields) add(field);
    for (const Field& field : entry.call_fields) add(field);
    line += '\t' + object + '}';
  }
  line += '\n';
  return line;
}

}  // namespace logger
