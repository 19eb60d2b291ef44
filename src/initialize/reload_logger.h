#pragma once

// The task that lets the console steer this tool's log: it fetches the log
// settings at once and every five minutes after, writes them into the
// environment and configures the logger anew.

#include <chrono>
#include <string_view>

#include "common/httpclient/http_client.h"

namespace initialize {

inline constexpr std::string_view kTraceLogPath = "/console/op/internal/trace-log";
inline constexpr std::chrono::seconds kReloadTimeout{10};
inline constexpr std::chrono::seconds kReloadPeriod{300};

struct reloadLogger {
  httpclient::Client client;

  // Starts the background task and returns at once. The task runs a pass
  // right away, then one at every period for as long as the process lives; a
  // firing that comes while a pass runs waits for it, and firings never pile
  // up beyond one.
  void run(std::chrono::milliseconds period = kReloadPeriod) const;

  // One fetch-and-apply pass. Never fails: every outcome other than success
  // is logged, and the logger then keeps its configuration.
  void fetchAndApplyConfig() const;

  // One pass on the task's thread: fetchAndApplyConfig, with an exception
  // it meets (memory used up) logged as the pass's failure rather than
  // ending the process.
  void runPass() const noexcept;
};

// A client with a 10-second time-out per request, verified TLS, no retries,
// and the base URL without trailing "/".
reloadLogger newReloadLogger(std::string_view base_url);

}  // namespace initialize
