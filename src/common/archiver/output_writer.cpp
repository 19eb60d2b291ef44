/*
 * Joins the calling thread and a writer thread by a bounded queue of steps and a small pool of
 * blocks. A block goes from free_blocks_ to filling_, travels by index inside a write step, and
 * returns to the pool once Run is through with that step. The mutex guards the queue, the pool,
 * the failure and the flags, while decoding into a block and the file-system work happen outside
 * it.
 */
#include "common/archiver/output_writer.h"

#include <string>
#include <system_error>
#include <utility>

#include "errors/caught.h"

namespace archiver {

OutputWriter::OutputWriter(OutputFolder folder)
    : folder_(std::move(folder)), blocks_(std::make_unique_for_overwrite<char[]>(kBlockCount * kBlockSize)) {
  for (std::size_t i = 0; i < kBlockCount; ++i) free_blocks_.push_back(i);
}

Status OutputWriter::Start() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& failed) {
    return Fail(std::string("start the extraction's writer thread: ") + failed.what());
  }
  return {};
}

OutputWriter::~OutputWriter() {
  // Destroying a joinable std::thread terminates the process, so a caller that returns early still
  // needs this join; after Finish or a failed Start there is nothing to join.
  if (thread_.joinable()) static_cast<void>(Finish());
}

Result<std::span<char>> OutputWriter::NextBlock() {
  std::unique_lock lock(mutex_);
  if (!filling_) WaitForRoom(lock, [&] { return failure_ || !free_blocks_.empty(); });
  if (failure_) return Fail(*failure_);
  // An empty file takes a block but hands none over; filling_ keeps that block for the next entry,
  // so it is not lost to the pool.
  if (!filling_) {
    filling_ = free_blocks_.back();
    free_blocks_.pop_back();
  }
  return Block(*filling_);
}

void OutputWriter::MakeFolders(std::string relative) {
  HandOver({.kind = StepKind::kMakeFolders, .relative = std::move(relative)});
}

void OutputWriter::CreateFile(std::string relative) {
  HandOver({.kind = StepKind::kCreateFile, .relative = std::move(relative)});
}

void OutputWriter::Write(std::size_t count) {
  // Needs a successful NextBlock before it, since filling_ is dereferenced unchecked. Emptying
  // filling_ gives the block up: the caller must not touch its bytes afterwards.
  HandOver({.kind = StepKind::kWrite, .block = *std::exchange(filling_, std::nullopt), .count = count});
}

void OutputWriter::CloseFile() { HandOver({.kind = StepKind::kCloseFile}); }

void OutputWriter::DiscardFile() { HandOver({.kind = StepKind::kDiscardFile}); }

void OutputWriter::HandOver(Step step) {
  std::unique_lock lock(mutex_);
  // The writer goes on taking steps off the queue after a failure, so this wait ends even then.
  WaitForRoom(lock, [&] { return steps_.size() < kMaxQueuedSteps; });
  if (step.kind == StepKind::kWrite) ++queued_blocks_;
  steps_.push_back(std::move(step));
  // An idle writer is woken for a batch of steps rather than for each one:
  // a small file is three steps, and a wake-up per file costs both threads
  // more than the writing itself.
  if (writer_idle_ && (queued_blocks_ >= kBlockCount / 2 || steps_.size() >= kMaxQueuedSteps / 2)) {
    work_ready_.notify_one();
  }
}

template <typename Ready>
void OutputWriter::WaitForRoom(std::unique_lock<std::mutex>& lock, Ready ready) {
  if (ready()) return;
  // Whatever would make room is queued: the writer must not sleep on it.
  if (writer_idle_) work_ready_.notify_one();
  room_ready_.wait(lock, ready);
}

Status OutputWriter::Finish() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the writer cannot miss it between testing its condition and going to
    // sleep.
    finishing_ = true;
  }
  work_ready_.notify_one();
  if (thread_.joinable()) thread_.join();
  // Read without the mutex because the join has ended the only thread that sets it.
  if (failure_) return Fail(*failure_);
  return {};
}

void OutputWriter::Run() {
  for (;;) {
    Step step;
    bool failed = false;
    {
      std::unique_lock lock(mutex_);
      writer_idle_ = true;
      work_ready_.wait(lock, [&] { return !steps_.empty() || finishing_; });
      writer_idle_ = false;
      // Finishing alone does not end the loop: the writer returns only once the queue is empty
      // too.
      if (steps_.empty()) return;
      step = std::move(steps_.front());
      steps_.pop_front();
      failed = failure_.has_value();
    }
    // A dropped step counts as done, which keeps the first failure in place and keeps Do from
    // using a file_ that a failed step left empty.
    Status done = failed ? Status() : DoCaught(step);
    {
      std::lock_guard lock(mutex_);
      if (!done) failure_ = std::move(done.error());
      // Dropped and failed writes give their block back as well.
      if (step.kind == StepKind::kWrite) {
        --queued_blocks_;
        free_blocks_.push_back(step.block);
      }
    }
    room_ready_.notify_one();
  }
}

Status OutputWriter::DoCaught(const Step& step) {
  try {
    return Do(step);
  } catch (...) {
    // Like any failure of the writer's, this ends the extraction, and the
    // run removes the work folder with whatever file was half made.
    return Fail(errors::Wrap("extraction's writer", errors::CaughtException()));
  }
}

Status OutputWriter::Do(const Step& step) {
  switch (step.kind) {
    case StepKind::kMakeFolders:
      return folder_.MakeFolders(step.relative);
    case StepKind::kCreateFile: {
      auto created = folder_.CreateFile(step.relative);
      if (!created) return Fail(created.error());
      // The write, close and discard steps dereference file_ unchecked, so each must follow a
      // create step with no close or discard in between.
      file_.emplace(std::move(*created));
      return {};
    }
    case StepKind::kWrite:
      if (Status written = file_->Write(Block(step.block).first(step.count)); !written) {
        file_->Discard();
        file_.reset();
        return written;
      }
      return {};
    case StepKind::kCloseFile: {
      Status closed = file_->Close();
      file_.reset();
      return closed;
    }
    case StepKind::kDiscardFile:
      file_->Discard();
      file_.reset();
      return {};
  }
  return {};
}

}  // namespace archiver
