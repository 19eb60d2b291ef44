#include "vx8importer/run/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "common/mongodb/client.h"
#include "logger/logger.h"

namespace vx8importer {
namespace {

// A run step may still be writing into the folder while it is removed (an
// extraction creates its folders again); the removal is repeated until the
// folder stays gone.
constexpr int kRemovalAttempts = 10;

struct Registry {
  std::mutex mutex;
  std::string folder;  // empty: none
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

sigset_t InterruptionSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

std::string_view SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "unknown";
  }
}

// With the registry's lock held.
std::error_code RemoveFolderLocked(const std::string& folder) {
  std::error_code error;
  for (int attempt = 0; attempt < kRemovalAttempts; ++attempt) {
    std::filesystem::remove_all(folder, error);
    if (error || !std::filesystem::exists(folder)) break;
  }
  return error;
}

[[noreturn]] void EndInterruptedRun(int signal) {
  Registry& registry = TheRegistry();
  // Held until the process ends: no run step removes or registers a folder
  // meanwhile.
  registry.mutex.lock();
  if (!registry.folder.empty()) {
    const std::string& folder = registry.folder;
    if (const std::error_code error = RemoveFolderLocked(folder); error) {
      logger::Error("Failed to clean up unzipped folder",
                    {logger::Err(errors::Error(fmt::format("remove {}: {}", folder, error.message())))});
    } else {
      logger::Info("Successfully cleaned up unzipped folder", {logger::String("folder", folder)});
    }
  }
  logger::Error("Import interrupted", {logger::String("signal", SignalName(signal))});
  mongodb::RemoveDriverCounters();
  // Nothing else of the process runs any more: no exit handlers, no static
  // destructors under threads that are still working.
  ::_exit(128 + signal);
}

}  // namespace

void BlockInterruptionSignals() {
  const sigset_t signals = InterruptionSignals();
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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

void RegisterWorkFolder(const std::string& path) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.folder = path;
}

std::error_code RemoveWorkFolder(const std::string& path) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  if (registry.folder == path) registry.folder.clear();
  return RemoveFolderLocked(path);
}

}  // namespace vx8importer
