#include "commons/workers/byte_budget.h"

#include <algorithm>
#include <utility>

namespace workers {

ByteBudget::Share::Share(Share&& other) noexcept
    : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}

ByteBudget::Share& ByteBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    if (budget_) budget_->GiveBack(bytes_);
    budget_ = std::move(other.budget_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

ByteBudget::Share::~Share() {
  if (budget_) budget_->GiveBack(bytes_);
}

std::shared_ptr<ByteBudget> ByteBudget::Make(std::size_t limit) {
  return std::shared_ptr<ByteBudget>(new ByteBudget(limit));
}

std::size_t ByteBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::optional<ByteBudget::Share> ByteBudget::TryTake(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  if (held_ > 0 && bytes > limit_ - std::min(held_, limit_)) return std::nullopt;
  held_ += bytes;
  return Share(shared_from_this(), bytes);
}

std::uint64_t ByteBudget::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

void ByteBudget::WaitPast(std::uint64_t seen) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return changes_ != seen; });
}

void ByteBudget::Nudge() {
  {
    std::lock_guard lock(mutex_);
    ++changes_;
  }
  changed_.notify_all();
}

void ByteBudget::GiveBack(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
    ++changes_;
  }
  changed_.notify_all();
}

}  // namespace workers
