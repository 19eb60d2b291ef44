/*
 * One mutex and one condition variable guard a queue of chunks between a writing and a reading
 * thread. Write queues whole chunks, Read cuts them to the size its caller asks for, and both
 * sides wait on the same variable, so every change of state wakes all waiters.
 */
#include "body_pipe.h"

#include <algorithm>
#include <cstring>

namespace devconsole {

bool BodyPipe::Write(const char* data, size_t size) {
  std::unique_lock lock(mutex_);
  // A chunk larger than the capacity is still taken whole once the pipe is empty.
  changed_.wait(lock, [&] { return reader_gone_ || buffered_ == 0 || buffered_ + size <= capacity_; });
  if (reader_gone_) return false;
  chunks_.emplace_back(data, size);
  buffered_ += size;
  changed_.notify_all();
  return true;
}

void BodyPipe::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void BodyPipe::Abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  changed_.notify_all();
}

std::optional<size_t> BodyPipe::Read(char* out, size_t size) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return aborted_ || closed_ || buffered_ > 0; });
  // An abort wins over bytes still queued, while after Close the queue is drained first and only
  // then does Read return 0.
  if (aborted_) return std::nullopt;
  size_t copied = 0;
  while (copied < size && !chunks_.empty()) {
    const std::string& front = chunks_.front();
    // A 10-byte chunk read 4 bytes at a time gives 4, 4 and 2, with front_offset_ at 4, 8 and back
    // to 0.
    const size_t n = std::min(size - copied, front.size() - front_offset_);
    std::memcpy(out + copied, front.data() + front_offset_, n);
    copied += n;
    front_offset_ += n;
    if (front_offset_ == front.size()) {
      chunks_.pop_front();
      front_offset_ = 0;
    }
  }
  buffered_ -= copied;
  changed_.notify_all();
  return copied;
}

void BodyPipe::StopReading() {
  std::lock_guard lock(mutex_);
  reader_gone_ = true;
  chunks_.clear();
  buffered_ = 0;
  changed_.notify_all();
}

}  // namespace devconsole
