/*
 * Drops entries below the level, encodes the rest and passes each line to the sink under a mutex.
 */
#include "logger/core.h"

#include "logger/time_text.h"

namespace logger {

Core::Core(std::unique_ptr<Encoder> encoder, std::shared_ptr<Sink> sink, Level level, int error_fd)
    : encoder_(std::move(encoder)), sink_(std::move(sink)), level_(level), error_fd_(error_fd) {}

void Core::Write(const Entry& entry) {
  if (!Enabled(entry.level)) return;
  // Encoded before the lock is taken, so threads wait for each other's write but not for each
  // other's formatting.
  const std::string line = encoder_->Encode(entry);
  std::lock_guard lock(mutex_);
  if (auto written = sink_->Write(line); !written) {
    const std::string report =
        Rfc3339Seconds(std::chrono::system_clock::now()) + " write error: " + written.error().message() + "\n";
    (void)WriteAll(error_fd_, report);
  }
}

}  // namespace logger
