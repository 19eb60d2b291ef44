#pragma once

// A bounded hand-over of a request body from the thread that reads it off the
// client's connection to the thread that sends it on, so a body of any size
// passes through with at most `capacity` bytes held in memory.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace devconsole {

class BodyPipe {
 public:
  explicit BodyPipe(size_t capacity) : capacity_(capacity) {}

  // Writer side. Blocks while the pipe is full; false once the reader has
  // stopped (the data is then dropped).
  bool Write(const char* data, size_t size);
  // The body is complete.
  void Close();
  // The body must not be delivered: the reader fails instead of seeing its end.
  void Abort();

  // Reader side. Blocks until data, the end or an abort: the number of bytes
  // copied (0 at the end), or nullopt when the writer aborted.
  std::optional<size_t> Read(char* out, size_t size);
  // The reader stops reading; writers no longer block.
  void StopReading();

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> chunks_;
  size_t front_offset_ = 0;
  size_t buffered_ = 0;
  bool closed_ = false;
  bool aborted_ = false;
  bool reader_gone_ = false;
};

}  // namespace devconsole
