// The process-wide logger: configuration from the environment, the atomic
// swap of the published logger, and the redirection of the standard streams
// into the log file.

#include "logger/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "logger/console_encoder.h"
#include "logger/core.h"
#include "logger/json_encoder.h"
#include "logger/rotating_file.h"
#include "logger/settings.h"
#include "logger/stream_copier.h"

namespace logger {
namespace {

// What a log call uses: one core and the fields added to every line.
struct Logger {
  std::shared_ptr<Core> core;
  std::vector<Field> fixed_fields;
};

// Buffered standard-stream output goes out before a stream changes destination.
void FlushStandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

// A process started with a closed standard stream would otherwise hand that
// descriptor number to the next file or pipe it opens.
void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
      }
    }
  }
}

class ProcessLogger {
 public:
  // Never destroyed: the reload task and the stream copiers may still log
  // while the process exits.
  static ProcessLogger& Get() {
    static ProcessLogger* const instance = new ProcessLogger();
    return *instance;
  }

  std::shared_ptr<const Logger> Current() const { return current_.load(); }

  // The first call keeps the console streams; every call puts the standard
  // streams back to them and configures anew from the environment.
  Status Reconfigure() {
    std::lock_guard lock(mutex_);
    if (exiting_) return {};
    if (!initialized_) KeepConsoleStreams();
    RestoreConsoleStreams();
    return Configure();
  }

  // At exit: the standard streams go back to the console and the copiers
  // finish what they hold, so no output written before exit is lost.
  void DeliverPendingOutput() {
    std::lock_guard lock(mutex_);
    exiting_ = true;
    RestoreConsoleStreams();
  }

 private:
  ProcessLogger() : stdout_sink_(std::make_shared<FdSink>(STDOUT_FILENO)) {
    // Until the first configuration: JSON lines at info level on standard output.
    current_.store(std::make_shared<const Logger>(
        Logger{std::make_shared<Core>(std::make_unique<JsonEncoder>(), stdout_sink_, Level::kInfo, STDERR_FILENO),
               {}}));
  }

  void KeepConsoleStreams() {
    OpenClosedStandardStreams();
    console_out_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    console_err_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (console_out_ < 0) console_out_ = STDOUT_FILENO;
    if (console_err_ < 0) console_err_ = STDERR_FILENO;
    initialized_ = true;
    std::atexit([] { Get().DeliverPendingOutput(); });
  }

  void RestoreConsoleStreams() {
    FlushStandardStreams();
    if (copiers_.empty()) return;
    ::dup2(console_out_, STDOUT_FILENO);
    ::dup2(console_err_, STDERR_FILENO);
    // The pipes' last write ends are gone: each copier ends once it has
    // copied what was written before the switch.
    copiers_.clear();
  }

  // A log file that cannot be opened leaves the lines on the console and is
  // the error returned.
  Status Configure() {
    const Settings settings = ReadSettings();
    std::shared_ptr<Core> core;
    Status file_opened;
    std::shared_ptr<RotatingFile> file;
    if (settings.file) {
      file = std::make_shared<RotatingFile>(RotatingFileOptions{
          .filename = settings.file->file_name,
          .max_size_bytes = settings.file->max_size_mb << 20,
          .max_backups = settings.file->max_backups,
          .max_age = std::chrono::hours(settings.file->max_age_days * 24),
          .compress = settings.file->compress,
      });
      file_opened = file->Open();
      if (!file_opened) file.reset();
    }
    if (!file) {
      std::unique_ptr<Encoder> encoder;
      if (settings.dev_mode) {
        // Colour codes only for a person at a terminal, never into a file or pipe.
        encoder = std::make_unique<ConsoleEncoder>(::isatty(STDOUT_FILENO) == 1);
      } else {
        encoder = std::make_unique<JsonEncoder>();
      }
      core = std::make_shared<Core>(std::move(encoder), stdout_sink_, settings.level, console_err_);
    } else {
      // The file always gets JSON lines, whatever DEV_MODE says.
      core = std::make_shared<Core>(std::make_unique<JsonEncoder>(), file, settings.level, console_err_);
      for (const auto& [stream, console] : {std::pair{STDOUT_FILENO, console_out_}, {STDERR_FILENO, console_err_}}) {
        if (auto copier = StreamCopier::Redirect(stream, console, file)) copiers_.push_back(std::move(copier));
      }
    }

    std::vector<Field> fixed_fields;
    if (settings.dev_mode) fixed_fields.push_back(Bool("dev_mode", true));
    if (settings.service_name != kUnknownService) fixed_fields.push_back(String("service_name", settings.service_name));
    current_.store(std::make_shared<const Logger>(Logger{std::move(core), std::move(fixed_fields)}));
    return file_opened;
  }

  std::mutex mutex_;  // one (re)configuration at a time
  bool initialized_ = false;
  bool exiting_ = false;
  int console_out_ = STDOUT_FILENO;
  int console_err_ = STDERR_FILENO;
  std::shared_ptr<FdSink> stdout_sink_;
  std::vector<std::unique_ptr<StreamCopier>> copiers_;
  std::atomic<std::shared_ptr<const Logger>> current_;
};

void Log(Level level, std::string_view msg, Fields fields, const std::source_location& caller) {
  // The logger found here serves the whole call, even if a new one is published meanwhile.
  const std::shared_ptr<const Logger> logger = ProcessLogger::Get().Current();
  if (!logger->core->Enabled(level)) return;
  logger->core->Write(Entry{level, std::chrono::system_clock::now(), caller, msg, logger->fixed_fields, fields});
}

}  // namespace

void Debug(std::string_view msg, Fields fields, std::source_location caller) {
  Log(Level::kDebug, msg, fields, caller);
}
void Info(std::string_view msg, Fields fields, std::source_location caller) { Log(Level::kInfo, msg, fields, caller); }
void Warn(std::string_view msg, Fields fields, std::source_location caller) { Log(Level::kWarn, msg, fields, caller); }
void Error(std::string_view msg, Fields fields, std::source_location caller) {
  Log(Level::kError, msg, fields, caller);
}

Status Initialize() { return ProcessLogger::Get().Reconfigure(); }

Status Reinitialize() { return ProcessLogger::Get().Reconfigure(); }

}  // namespace logger
