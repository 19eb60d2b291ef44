#include "memory_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The process's address space now, from the first field of /proc/self/statm.
std::size_t AddressSpaceBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  const int read = std::fscanf(statm, "%lu", &pages);
  std::fclose(statm);
  return read == 1 ? pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

LimitedRun RunWithMemoryGrowthLimit(std::size_t growth, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (!kAddressSanitizer) {
      const std::size_t now = AddressSpaceBytes();
      const rlimit limit{.rlim_cur = now + growth, .rlim_max = now + growth};
      if (now == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    // An allocation past the limit throws std::bad_alloc. Whatever escapes
    // `body` ends the child here: it must never reach the test framework,
    // which would catch it and go on running the tests in the child.
    int code = 0;
    try {
      code = body();
    } catch (...) {
      std::abort();
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  LimitedRun run{.limited = !kAddressSanitizer};
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

}  // namespace testsupport
