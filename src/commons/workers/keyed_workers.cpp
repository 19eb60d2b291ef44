#include "commons/workers/keyed_workers.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace workers {

KeyedWorkers::KeyedWorkers(std::size_t workers, std::size_t queue_depth)
    : queue_depth_(std::max<std::size_t>(queue_depth, 1)) {
  const std::size_t count = std::max<std::size_t>(workers, 1);
  for (std::size_t i = 0; i < count; ++i) queues_.push_back(std::make_unique<Queue>());
  // Every queue exists before the first thread looks at its own.
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this, i] { Run(i); });
}

KeyedWorkers::~KeyedWorkers() { Finish(); }

std::size_t KeyedWorkers::WorkerOf(std::string_view key) const {
  return std::hash<std::string_view>{}(key) % queues_.size();
}

void KeyedWorkers::Submit(std::string_view key, Job job) {
  Queue& queue = *queues_[WorkerOf(key)];
  std::unique_lock lock(queue.mutex);
  queue.changed.wait(lock, [&] { return queue.closed || queue.jobs.size() < queue_depth_; });
  if (queue.closed) return;
  queue.jobs.push_back(std::move(job));
  queue.changed.notify_all();
}

void KeyedWorkers::Finish() {
  CloseAll(false);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void KeyedWorkers::Abandon() { CloseAll(true); }

void KeyedWorkers::CloseAll(bool drop_queued) {
  for (const auto& queue : queues_) {
    std::lock_guard lock(queue->mutex);
    queue->closed = true;
    if (drop_queued) queue->jobs.clear();
    queue->changed.notify_all();
  }
}

void KeyedWorkers::Run(std::size_t worker) {
  Queue& queue = *queues_[worker];
  for (;;) {
    Job job;
    {
      std::unique_lock lock(queue.mutex);
      queue.changed.wait(lock, [&] { return queue.closed || !queue.jobs.empty(); });
      if (queue.jobs.empty()) return;  // closed, and nothing left to run
      job = std::move(queue.jobs.front());
      queue.jobs.pop_front();
      queue.changed.notify_all();  // room for the feeder
    }
    job(worker);
  }
}

}  // namespace workers
