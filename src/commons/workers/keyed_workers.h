#pragma once

// A fixed set of worker threads, each with a queue of its own, for jobs that
// name what they hold: the keys of the things they touch (such as the stored
// documents an inventory record writes). A job starts only once every job
// handed in before it that holds one of its keys has finished; jobs with no
// key in common run side by side. So whatever the number of workers, each key
// sees its jobs one at a time, in the order they were handed in.
//
// Where a job goes: when no job still queued or running holds one of its
// keys, to the least busy worker (fewest jobs queued and running); when such
// jobs are all on one worker, to that worker, behind them; when they are on
// several, handing it in waits until all but one of those workers have let
// go of its keys. The table of keys holds only those of the jobs queued or
// running. Handing in a job also waits while the worker it goes to has
// `queue_depth` jobs queued.
//
// Threads: Submit, Drain, Finish and Abandon are called from one thread (the one
// that feeds the workers); jobs run on the workers' threads and get the
// index of the worker running them, so each may use state of its own.
//
// A job reports its own failures; one that throws instead (memory used up,
// a fault of its own) ends the workers as Abandon does, and Finish returns
// what it threw as an error (errors/caught.h), so the thread neither ends
// the process nor leaves the failure unseen.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "errors/error.h"

namespace workers {

class KeyedWorkers {
 public:
  // Moved in and run once: what a job holds (a record and its share of a
  // budget) need not be copyable.
  using Job = std::move_only_function<void(std::size_t worker)>;

  // Starts `workers` threads (at least one), each queueing at most
  // `queue_depth` jobs (at least one) beyond the one it runs. A thread the
  // system cannot give (a limit on threads or address space) is an error,
  // after the threads already started have stopped.
  static Result<std::unique_ptr<KeyedWorkers>> Start(std::size_t workers, std::size_t queue_depth);
  // Finishes every job handed in.
  ~KeyedWorkers();
  KeyedWorkers(const KeyedWorkers&) = delete;
  KeyedWorkers& operator=(const KeyedWorkers&) = delete;

  std::size_t size() const { return workers_.size(); }

  // Queues `job`, which holds `keys`, on the worker it goes to, waiting as
  // said above. After Abandon the job is dropped.
  void Submit(std::vector<std::string> keys, Job job);
  // Waits until every job handed in has run (or was dropped); the threads
  // stay for more jobs unless one threw. Fails as Finish does.
  Status Drain();
  // Waits until every job handed in has run, and stops the threads. Fails
  // with what the first job that threw threw, if one did; every later call
  // gives the same answer.
  Status Finish();
  // Drops the jobs still queued, waits for the ones running, and stops the
  // threads. Safe to call from a job: the workers stop taking jobs at once,
  // and the threads are joined by Finish or the destructor.
  void Abandon();

 private:
  struct Queued {
    std::vector<std::string> keys;
    Job job;
  };
  struct Worker {
    std::condition_variable has_job;
    std::deque<Queued> queue;
    std::size_t busy = 0;  // queued and running
  };
  // The worker whose jobs hold a key, and how many of them.
  struct Holder {
    std::size_t worker;
    std::size_t jobs;
  };

  KeyedWorkers(std::size_t workers, std::size_t queue_depth);
  void Run(std::size_t worker);
  // The worker `keys` may go to now, or none while their holders are on
  // several workers or the one they may go to has no room. Called locked.
  std::optional<std::size_t> PlaceFor(const std::vector<std::string>& keys) const;
  void Hold(std::size_t worker, const std::vector<std::string>& keys);
  void LetGo(std::size_t worker, const std::vector<std::string>& keys);
  void Close(bool drop_queued);
  // Keeps the first job's exception and drops the jobs still queued.
  void Threw(errors::Error thrown);

  std::size_t queue_depth_;
  std::mutex mutex_;
  // For the feeder: a job left a queue, finished or was dropped, or the
  // workers closed.
  std::condition_variable room_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::map<std::string, Holder, std::less<>> holders_;
  bool closed_ = false;
  std::optional<errors::Error> thrown_;
  std::vector<std::thread> threads_;
};

}  // namespace workers
