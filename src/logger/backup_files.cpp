#include "logger/backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "commons/fsutil/system_error.h"

namespace logger {
namespace {

constexpr std::size_t kStampSize = 23;  // 2025-01-02T03-04-05.678
constexpr std::string_view kGzip = ".gz";

std::string Stamp(std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(since_epoch - seconds).count();
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm tm{};
  localtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

std::optional<std::chrono::system_clock::time_point> ParseStamp(std::string_view text) {
  if (text.size() != kStampSize) return std::nullopt;
  // Digits at these offsets, separators in between.
  const auto number = [&](std::size_t at, std::size_t width) -> std::optional<int> {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + width, value);
    if (ec != std::errc() || end != text.data() + at + width) return std::nullopt;
    return value;
  };
  constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-dd.ddd";
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = *number(0, 4) - 1900;
  tm.tm_mon = *number(5, 2) - 1;
  tm.tm_mday = *number(8, 2);
  tm.tm_hour = *number(11, 2);
  tm.tm_min = *number(14, 2);
  tm.tm_sec = *number(17, 2);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == -1) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(*number(20, 3));
}

}  // namespace

LogFileName SplitLogFileName(const std::string& filename) {
  const std::filesystem::path path(filename);
  std::string base = path.filename().string();
  const auto dot = base.rfind('.');
  LogFileName name;
  name.dir = path.has_parent_path() ? path.parent_path().string() : ".";
  name.ext = dot == std::string::npos ? "" : base.substr(dot);
  name.stem = base.substr(0, base.size() - name.ext.size());
  return name;
}

std::string BackupName(const LogFileName& name, std::chrono::system_clock::time_point time) {
  return (std::filesystem::path(name.dir) / (name.stem + "-" + Stamp(time) + name.ext)).string();
}

std::vector<Backup> ListBackups(const LogFileName& name) {
  std::vector<Backup> backups;
  std::error_code ec;
  const std::string prefix = name.stem + "-";
  const std::string compressed_ext = name.ext + std::string(kGzip);
  for (const auto& item : std::filesystem::directory_iterator(name.dir, ec)) {
    std::error_code type_ec;
    if (!item.is_regular_file(type_ec)) continue;
    const std::string file = item.path().filename().string();
    const bool compressed = file.ends_with(compressed_ext);
    const std::string& ending = compressed ? compressed_ext : name.ext;
    if (!file.starts_with(prefix) || !file.ends_with(ending) ||
        file.size() != prefix.size() + kStampSize + ending.size()) {
      continue;
    }
    const auto time = ParseStamp(file.substr(prefix.size(), kStampSize));
    if (!time) continue;
    backups.push_back(Backup{item.path().string(), *time, compressed});
  }
  std::ranges::sort(backups, [](const Backup& a, const Backup& b) { return a.time > b.time; });
  return backups;
}

Status GzipFile(const std::string& source, const std::string& destination) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(fsutil::SystemError("open", source, errno));
  struct stat info {};
  ::fstat(in, &info);
  const int out = ::open(destination.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, info.st_mode & 07777);
  if (out < 0) {
    const errors::Error error = fsutil::SystemError("open", destination, errno);
    ::close(in);
    return Fail(error);
  }
  gzFile gz = gzdopen(out, "wb");
  if (gz == nullptr) {
    ::close(out);
    ::close(in);
    ::unlink(destination.c_str());
    return Fail(fmt::format("compress {}: cannot start gzip stream", destination));
  }
  std::string failure;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = fsutil::SystemError("read", source, errno).message();
      break;
    }
    if (n == 0) break;
    if (gzwrite(gz, buffer, static_cast<unsigned>(n)) != static_cast<int>(n)) {
      failure = fmt::format("compress {}: write failed", destination);
      break;
    }
  }
  ::close(in);
  // gzclose writes the trailer and closes the descriptor.
  if (gzclose(gz) != Z_OK && failure.empty()) failure = fmt::format("compress {}: cannot finish", destination);
  if (!failure.empty()) {
    ::unlink(destination.c_str());
    return Fail(failure);
  }
  return {};
}

}  // namespace logger
