#include "logger/time_text.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

#include <fmt/format.h>

namespace logger {
namespace {

struct LocalTime {
  std::tm tm{};
  long millis = 0;
};

LocalTime ToLocal(std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  LocalTime local;
  local.millis = static_cast<long>(std::chrono::floor<std::chrono::milliseconds>(since_epoch - seconds).count());
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  localtime_r(&t, &local.tm);
  return local;
}

std::string DateAndTime(const std::tm& tm) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string Zone(const std::tm& tm, std::string_view separator) {
  const long offset = tm.tm_gmtoff;
  if (offset == 0) return "Z";
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  return fmt::format("{}{:02}{}{:02}", offset < 0 ? '-' : '+', minutes / 60, separator, minutes % 60);
}

}  // namespace

std::string Rfc3339Seconds(std::chrono::system_clock::time_point time) {
  // Lines come many to a second: converting and formatting the time once a
  // second, per thread, takes half of what writing a short line costs. The
  // cache has no destructor, so a line logged while the program's statics
  // are torn down still finds it whole.
  struct LastSecond {
    std::int64_t second = 0;
    bool valid = false;
    std::size_t length = 0;
    char text[48] = {};
  };
  thread_local LastSecond last;
  const std::int64_t second = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  if (!last.valid || last.second != second) {
    const LocalTime local = ToLocal(time);
    const std::string text = DateAndTime(local.tm) + Zone(local.tm, ":");
    if (text.size() > sizeof last.text) return text;
    last.second = second;
    last.valid = true;
    last.length = text.copy(last.text, text.size());
  }
  return std::string(last.text, last.length);
}

std::string Iso8601Millis(std::chrono::system_clock::time_point time) {
  const LocalTime local = ToLocal(time);
  return fmt::format("{}.{:03}{}", DateAndTime(local.tm), local.millis, Zone(local.tm, ""));
}

}  // namespace logger
