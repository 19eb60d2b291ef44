#include "commons/workers/keyed_workers.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "errors/caught.h"

namespace workers {

KeyedWorkers::KeyedWorkers(std::size_t workers, std::size_t queue_depth)
    : queue_depth_(std::max<std::size_t>(queue_depth, 1)) {
  const std::size_t count = std::max<std::size_t>(workers, 1);
  for (std::size_t i = 0; i < count; ++i) workers_.push_back(std::make_unique<Worker>());
}

Result<std::unique_ptr<KeyedWorkers>> KeyedWorkers::Start(std::size_t workers, std::size_t queue_depth) {
  std::unique_ptr<KeyedWorkers> started(new KeyedWorkers(workers, queue_depth));
  // Every queue exists before the first thread looks at its own.
  const std::size_t count = started->workers_.size();
  for (std::size_t i = 0; i < count; ++i) {
    try {
      started->threads_.emplace_back([worker = started.get(), i] { worker->Run(i); });
    } catch (const std::system_error& error) {
      // The threads already started stop as `started` goes.
      return Fail(errors::Error::WithCause(
          fmt::format("start worker thread {} of {}: {}", i + 1, count, error.code().message()),
          errors::ErrResourceRefused));
    }
  }
  return started;
}

KeyedWorkers::~KeyedWorkers() { static_cast<void>(Finish()); }

std::optional<std::size_t> KeyedWorkers::PlaceFor(const std::vector<std::string>& keys) const {
  std::optional<std::size_t> holding;
  for (const std::string& key : keys) {
    const auto held = holders_.find(key);
    if (held == holders_.end()) continue;
    if (holding && *holding != held->second.worker) return std::nullopt;
    holding = held->second.worker;
  }
  std::size_t place = 0;
  if (holding) {
    place = *holding;
  } else {
    const auto least_busy = std::ranges::min_element(workers_, {}, [](const auto& worker) { return worker->busy; });
    place = static_cast<std::size_t>(least_busy - workers_.begin());
  }
  if (workers_[place]->queue.size() >= queue_depth_) return std::nullopt;
  return place;
}

void KeyedWorkers::Hold(std::size_t worker, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    auto [held, added] = holders_.try_emplace(key, Holder{worker, 0});
    ++held->second.jobs;
  }
  ++workers_[worker]->busy;
}

void KeyedWorkers::LetGo(std::size_t worker, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const auto held = holders_.find(key);
    if (held != holders_.end() && --held->second.jobs == 0) holders_.erase(held);
  }
  --workers_[worker]->busy;
}

void KeyedWorkers::Submit(std::vector<std::string> keys, Job job) {
  // A key named twice is held once.
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::unique_lock lock(mutex_);
  std::optional<std::size_t> place;
  room_.wait(lock, [&] {
    if (closed_) return true;
    place = PlaceFor(keys);
    return place.has_value();
  });
  if (closed_) return;
  Hold(*place, keys);
  Worker& worker = *workers_[*place];
  worker.queue.push_back({std::move(keys), std::move(job)});
  worker.has_job.notify_one();
}

Status KeyedWorkers::Drain() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] {
    return std::ranges::all_of(workers_, [](const auto& worker) { return worker->busy == 0; });
  });
  if (thrown_) return Fail(*thrown_);
  return {};
}

Status KeyedWorkers::Finish() {
  Close(false);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  if (thrown_) return Fail(*thrown_);
  return {};
}

void KeyedWorkers::Abandon() { Close(true); }

void KeyedWorkers::Threw(errors::Error thrown) {
  {
    std::lock_guard lock(mutex_);
    if (!thrown_) thrown_ = std::move(thrown);
  }
  Close(true);
}

void KeyedWorkers::Close(bool drop_queued) {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    Worker& worker = *workers_[i];
    if (drop_queued) {
      for (const Queued& dropped : worker.queue) LetGo(i, dropped.keys);
      worker.queue.clear();
    }
    worker.has_job.notify_all();
  }
  room_.notify_all();
}

void KeyedWorkers::Run(std::size_t index) {
  Worker& worker = *workers_[index];
  std::unique_lock lock(mutex_);
  for (;;) {
    worker.has_job.wait(lock, [&] { return closed_ || !worker.queue.empty(); });
    if (worker.queue.empty()) return;  // closed, and nothing left to run
    Queued next = std::move(worker.queue.front());
    worker.queue.pop_front();
    room_.notify_all();  // for the feeder: room in this queue
    lock.unlock();
    try {
      next.job(index);
    } catch (...) {
      Threw(errors::CaughtException());
    }
    next.job = nullptr;  // what the job holds goes before its keys do
    lock.lock();
    LetGo(index, next.keys);
    room_.notify_all();
  }
}

}  // namespace workers
