#pragma once

// Copies one of the process's standard streams into a log file as well: the
// stream becomes the write end of a pipe, and a thread copies everything that
// arrives to the console stream and to the file.

#include <memory>
#include <thread>

#include "logger/sink.h"

namespace logger {

class StreamCopier {
 public:
  // Redirects `stream_fd` (1 or 2) into a new pipe. Null when no pipe can be
  // made; the stream then stays as it was.
  static std::unique_ptr<StreamCopier> Redirect(int stream_fd, int console_fd, std::shared_ptr<Sink> file);

  // Waits until everything written before the pipe's last write end closed
  // has been copied.
  ~StreamCopier();
  StreamCopier(const StreamCopier&) = delete;
  StreamCopier& operator=(const StreamCopier&) = delete;

 private:
  StreamCopier(int read_fd, int console_fd, std::shared_ptr<Sink> file);
  void Copy();

  int read_fd_;
  int console_fd_;
  std::shared_ptr<Sink> file_;
  std::thread thread_;
};

}  // namespace logger
