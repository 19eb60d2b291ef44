#include "vx8importer/run/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "commons/fsutil/system_error.h"
#include "commons/strutil/integer.h"

namespace vx8importer {
namespace {

using namespace std::chrono_literals;

// The holder writes its pid right after it takes the lock; until then the
// file is empty or still names the run before it, which has ended. A second
// run that comes in between waits this long for a pid that lives.
constexpr auto kPidWait = 200ms;
constexpr auto kPidPoll = 5ms;

std::optional<std::int64_t> ReadPid(int fd) {
  char text[32];
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return std::nullopt;
  const std::string_view line(text, static_cast<std::size_t>(got));
  auto pid = strutil::ParseInt(line.substr(0, line.find('\n')));
  if (!pid || *pid <= 0) return std::nullopt;
  return *pid;
}

// The holder's pid: the one in the file once it names a process that exists.
std::optional<std::int64_t> HolderPid(int fd) {
  for (auto waited = 0ms;; waited += kPidPoll) {
    const std::optional<std::int64_t> pid = ReadPid(fd);
    if (pid && (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno == EPERM)) return pid;
    if (waited >= kPidWait) return std::nullopt;
    std::this_thread::sleep_for(kPidPoll);
  }
}

errors::Error InProgress(int fd) {
  const std::optional<std::int64_t> pid = HolderPid(fd);
  return errors::Error(fmt::format("another vx8importer run is in progress (pid {})",
                                   pid ? std::to_string(*pid) : std::string("unknown")));
}

}  // namespace

Result<RunLock> RunLock::Acquire(const std::string& path) {
  fsutil::FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.valid()) return Fail(fsutil::SystemError("open run lock", path, errno));
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Fail(InProgress(file.get()));
    return Fail(fsutil::SystemError("lock run lock", path, errno));
  }
  const std::optional<std::int64_t> previous_run = ReadPid(file.get());
  // For a second run's message and the next run's sweep only: the lock
  // holds whether or not the pid reaches the disk.
  const std::string pid = fmt::format("{}\n", ::getpid());
  if (::ftruncate(file.get(), 0) == 0) static_cast<void>(::pwrite(file.get(), pid.data(), pid.size(), 0));
  return RunLock(std::move(file), previous_run);
}

}  // namespace vx8importer
