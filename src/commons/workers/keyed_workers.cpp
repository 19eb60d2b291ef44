#include "commons/workers/keyed_workers.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace workers {

KeyedWorkers::KeyedWorkers(std::size_t workers, std::size_t queue_depth)
    : queue_depth_(std::max<std::size_t>(queue_depth, 1)) {
  const std::size_t count = std::max<std::size_t>(workers, 1);
  for (std::size_t i = 0; i < count; ++i) queues_.push_back(std::make_unique<Queue>());
}

Result<std::unique_ptr<KeyedWorkers>> KeyedWorkers::Start(std::size_t workers, std::size_t queue_depth) {
  std::unique_ptr<KeyedWorkers> started(new KeyedWorkers(workers, queue_depth));
  // Every queue exists before the first thread looks at its own.
  const std::size_t count = started->queues_.size();
  for (std::size_t i = 0; i < count; ++i) {
    try {
      started->threads_.emplace_back([worker = started.get(), i] { worker->Run(i); });
    } catch (const std::system_error& error) {
      // The threads already started stop as `started` goes.
      return Fail(fmt::format("start worker thread {} of {}: {}", i + 1, count, error.code().message()));
    }
  }
  return started;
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
