#pragma once

// Lets one thread stop the writers of a folder and know that they have
// stopped. Each writer makes every change (a folder or file created, a block
// written) inside a pass; Close waits for the passes in progress to end and
// refuses every later one, so once it returns nothing more is written, and
// the folder can be removed without a writer putting things back.
//
// Thread-safe: passes are shared and cheap (an uncontended reader lock); only
// Close is exclusive.

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace fsutil {

class WriteGate {
 public:
  // Held while one change is made; Close waits for it.
  class Pass {
   public:
    explicit Pass(std::shared_lock<std::shared_mutex> lock) : lock_(std::move(lock)) {}

   private:
    std::shared_lock<std::shared_mutex> lock_;
  };

  // A pass, or nothing once the gate is closed.
  std::optional<Pass> Enter() const {
    std::shared_lock lock(mutex_);
    if (closed_) return std::nullopt;
    return Pass(std::move(lock));
  }

  // Waits for the passes in progress and refuses all later ones. For good:
  // a closed gate stays closed.
  void Close() {
    const std::unique_lock lock(mutex_);
    closed_ = true;
  }

 private:
  mutable std::shared_mutex mutex_;
  bool closed_ = false;  // guarded by mutex_
};

}  // namespace fsutil
