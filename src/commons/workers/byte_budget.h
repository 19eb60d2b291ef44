#pragma once

// One budget of bytes for everything a stream of work holds at once, taken
// in shares that travel with what they pay for and come back when it goes,
// on whatever thread that is. A share larger than the whole budget is still
// given, once nothing else is held: the work goes on, one piece at a time.
//
//   auto budget = workers::ByteBudget::Make(64 << 20);
//   std::optional<ByteBudget::Share> share = budget->TryTake(bytes);  // none: wait with WaitPast
//
// Threads: any; a share may go on any thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace workers {

class ByteBudget : public std::enable_shared_from_this<ByteBudget> {
 public:
  // What is taken, given back when it goes.
  class Share {
   public:
    Share() = default;
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    ~Share();
    std::size_t bytes() const { return bytes_; }

   private:
    friend class ByteBudget;
    Share(std::shared_ptr<ByteBudget> budget, std::size_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
    std::shared_ptr<ByteBudget> budget_;
    std::size_t bytes_ = 0;
  };

  static std::shared_ptr<ByteBudget> Make(std::size_t limit);

  std::size_t limit() const { return limit_; }
  std::size_t held() const;

  // `bytes` when they fit beside what is held, or when nothing is held; none
  // otherwise.
  std::optional<Share> TryTake(std::size_t bytes);

  // A count that moves whenever a share comes back or Nudge is called: read
  // it before TryTake, and WaitPast it when TryTake gave none, so that no
  // change between the two is missed.
  std::uint64_t changes() const;
  void WaitPast(std::uint64_t seen);
  // Wakes a wait, for something else its waiter waits for.
  void Nudge();

 private:
  explicit ByteBudget(std::size_t limit) : limit_(limit) {}
  void GiveBack(std::size_t bytes);

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::uint64_t changes_ = 0;
};

}  // namespace workers
