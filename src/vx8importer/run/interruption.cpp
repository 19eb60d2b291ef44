#include "vx8importer/run/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "common/mongodb/client.h"
#include "commons/fsutil/remove_tree.h"
#include "logger/logger.h"

namespace vx8importer {
namespace {

// Every signal whose default action ends the process and that is sent, not
// raised by a fault of the process itself (those, like SIGSEGV or SIGABRT,
// stop the thread that caused them and cannot wait for another).
constexpr int kInterruptionSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                        SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// The terminal to put back, published by `set`: the watcher reads `fd` and
// `settings` only after it sees `set`, and the prompt writes them only while
// it is clear.
struct TerminalToRestore {
  std::atomic<bool> set{false};
  int fd = -1;
  termios settings{};
};

TerminalToRestore& TheTerminal() {
  static TerminalToRestore terminal;
  return terminal;
}

void RestoreTerminal() {
  TerminalToRestore& terminal = TheTerminal();
  if (terminal.set.load(std::memory_order_acquire)) ::tcsetattr(terminal.fd, TCSANOW, &terminal.settings);
}

struct Registry {
  std::mutex mutex;
  std::string folder;  // empty: none
  fsutil::WriteGate writes;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

sigset_t InterruptionSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kInterruptionSignals) sigaddset(&signals, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
  return signals;
}

std::string SignalName(int signal) {
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) return fmt::format("SIGRTMIN+{}", signal - SIGRTMIN);
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation == nullptr ? fmt::format("signal {}", signal) : fmt::format("SIG{}", abbreviation);
}

void LogRemoval(const std::string& folder, const Status& removed) {
  if (!removed) {
    logger::Error("Failed to clean up unzipped folder",
                  {logger::String("folder", folder), logger::Err(removed.error())});
  } else {
    logger::Info("Successfully cleaned up unzipped folder", {logger::String("folder", folder)});
  }
}

[[noreturn]] void EndInterruptedRun(int signal) noexcept {
  RestoreTerminal();
  Registry& registry = TheRegistry();
  // Held until the process ends: no run step removes or registers a folder
  // meanwhile.
  registry.mutex.lock();
  // Once closed, no extraction writes again: the removal cannot race it.
  registry.writes.Close();
  // Memory used up in a step (a path, a log line) skips that step alone:
  // the process still ends with its status, and a folder left over is the
  // next run's to sweep.
  try {
    if (!registry.folder.empty()) LogRemoval(registry.folder, fsutil::RemoveTree(registry.folder));
  } catch (...) {
  }
  try {
    logger::Error("Import interrupted", {logger::String("signal", SignalName(signal))});
  } catch (...) {
  }
  try {
    mongodb::RemoveDriverCounters();
  } catch (...) {
  }
  // Nothing else of the process runs any more: no exit handlers, no static
  // destructors under threads that are still working.
  ::_exit(128 + signal);
}

}  // namespace

void SetUpInterruptionSignals() {
  const sigset_t signals = InterruptionSignals();
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

void WatchInterruptions() {
  std::thread([] {
    const sigset_t signals = InterruptionSignals();
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    EndInterruptedRun(signal);
  }).detach();
}

TerminalRestoredOnInterruption::TerminalRestoredOnInterruption(int fd, const termios& settings) {
  TerminalToRestore& terminal = TheTerminal();
  terminal.fd = fd;
  terminal.settings = settings;
  terminal.set.store(true, std::memory_order_release);
}

TerminalRestoredOnInterruption::~TerminalRestoredOnInterruption() {
  TheTerminal().set.store(false, std::memory_order_release);
}

const fsutil::WriteGate& WorkFolderWrites() { return TheRegistry().writes; }

Result<std::string> CreateWorkFolder(const std::function<Result<std::string>()>& create) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  Result<std::string> created = create();
  if (created) registry.folder = *created;
  return created;
}

Status RemoveWorkFolder(const std::string& path) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  if (registry.folder == path) registry.folder.clear();
  return fsutil::RemoveTree(path);
}

}  // namespace vx8importer
