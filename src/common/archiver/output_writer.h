#pragma once

// The file-system side of an extraction, on a thread of its own: while the
// caller reads, decrypts and inflates the next entries, the writer makes
// their folders and files and writes their content, step by step in the
// order the steps were handed over. Writing to the page cache (and waiting
// on it when the kernel throttles dirty pages) then overlaps with decoding
// instead of following it, and on a busy machine the extraction keeps the
// processor time of two threads.
//
// Thread contract: one thread, the caller, calls Start, hands steps over
// and calls Finish; the writer's own thread does the steps. Content travels
// in the writer's blocks: the caller takes a free block (NextBlock), fills
// it and hands it over (Write). There are kBlockCount blocks of kBlockSize
// bytes, sized to stay in a processor core's cache, and at most
// kMaxQueuedSteps steps wait at once (a name is at most 64 KiB): the caller
// waits when it is that far ahead, so memory stays bounded whatever the
// archive.
//
// Failures: the first step that fails ends the writer's work; the steps
// after it are dropped (a file whose write failed is removed first, as is
// one the caller discards). The caller learns of the failure from
// NextBlock, so it can stop decoding, and from Finish. Since steps are done
// in order, such a failure comes before anything the caller handed over
// later: it takes precedence over the caller's own later failures.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/archiver/output_folder.h"
#include "errors/error.h"

namespace archiver {

class OutputWriter {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  static constexpr std::size_t kBlockCount = 4;
  static constexpr std::size_t kMaxQueuedSteps = 64;

  explicit OutputWriter(OutputFolder folder);
  // Finishes the steps handed over, if Finish has not been called.
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Starts the writer's thread; nothing may be handed over before. Fails
  // when the system cannot start one more thread.
  Status Start();

  // The block to fill with the next content: the one given last while it
  // has not been handed over, else a free one, waiting for the writer to
  // free one if need be. Fails with the writer's failure once it has one.
  Result<std::span<char>> NextBlock();

  // `relative` as OutputFolder takes it (a cleaned path inside the folder).
  void MakeFolders(std::string relative);
  void CreateFile(std::string relative);
  // Hands over the first `count` bytes of the block NextBlock gave last, to
  // be written into the file created last.
  void Write(std::size_t count);
  void CloseFile();
  // The file created last is closed and removed.
  void DiscardFile();

  // Waits until every step handed over is done or dropped and ends the
  // writer's thread; the first failure, if any.
  Status Finish();

 private:
  enum class StepKind { kMakeFolders, kCreateFile, kWrite, kCloseFile, kDiscardFile };
  struct Step {
    StepKind kind;
    std::string relative;   // kMakeFolders, kCreateFile
    std::size_t block = 0;  // kWrite: which block
    std::size_t count = 0;  // kWrite: bytes of it
  };

  void HandOver(Step step);
  // Waits, under `lock`, until `ready()`; wakes an idle writer first.
  template <typename Ready>
  void WaitForRoom(std::unique_lock<std::mutex>& lock, Ready ready);
  void Run();
  // Do, with an exception it meets (memory used up) as its failure.
  Status DoCaught(const Step& step);
  Status Do(const Step& step);
  std::span<char> Block(std::size_t index) { return {blocks_.get() + index * kBlockSize, kBlockSize}; }

  // Touched by the writer's thread only.
  OutputFolder folder_;
  std::optional<OutputFile> file_;

  // The caller's, between NextBlock and Write.
  std::optional<std::size_t> filling_;

  std::unique_ptr<char[]> blocks_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a step queued, or finishing
  std::condition_variable room_ready_;  // a block freed, or room in the queue
  std::deque<Step> steps_;
  std::vector<std::size_t> free_blocks_;
  std::size_t queued_blocks_ = 0;  // kWrite steps in steps_
  bool writer_idle_ = false;       // the writer waits for work_ready_
  std::optional<errors::Error> failure_;
  bool finishing_ = false;
  std::thread thread_;  // runs Run() from Start() to Finish()
};

}  // namespace archiver
