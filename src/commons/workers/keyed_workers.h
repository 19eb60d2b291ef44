#pragma once

// A fixed set of worker threads, each with a small queue of its own. A job
// goes to the worker its key picks, so jobs with one key run one at a time,
// on one thread, in the order they were handed in; jobs with different keys
// may run side by side. Handing in a job waits while its worker's queue is
// full, which keeps memory bounded however long the stream of jobs.
//
// Threads: Submit, Finish and Abandon are called from one thread (the one
// that feeds the workers); jobs run on the workers' threads and get the
// index of the worker running them, so each may use state of its own.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "errors/error.h"

namespace workers {

class KeyedWorkers {
 public:
  using Job = std::function<void(std::size_t worker)>;

  // Starts `workers` threads (at least one), each queueing at most
  // `queue_depth` jobs (at least one) beyond the one it runs. A thread the
  // system cannot give (a limit on threads or address space) is an error,
  // after the threads already started have stopped.
  static Result<std::unique_ptr<KeyedWorkers>> Start(std::size_t workers, std::size_t queue_depth);
  // Finishes every job handed in.
  ~KeyedWorkers();
  KeyedWorkers(const KeyedWorkers&) = delete;
  KeyedWorkers& operator=(const KeyedWorkers&) = delete;

  std::size_t size() const { return queues_.size(); }
  // The worker that runs every job of `key`.
  std::size_t WorkerOf(std::string_view key) const;

  // Queues `job` on the worker of `key`, waiting for room. After Abandon the
  // job is dropped.
  void Submit(std::string_view key, Job job);
  // Waits until every job handed in has run, and stops the threads.
  void Finish();
  // Drops the jobs still queued, waits for the ones running, and stops the
  // threads. Safe to call from a job: the workers stop taking jobs at once,
  // and the threads are joined by Finish or the destructor.
  void Abandon();

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool closed = false;
  };

  KeyedWorkers(std::size_t workers, std::size_t queue_depth);
  void Run(std::size_t worker);
  void CloseAll(bool drop_queued);

  std::size_t queue_depth_;
  std::vector<std::unique_ptr<Queue>> queues_;
  std::vector<std::thread> threads_;
};

}  // namespace workers
