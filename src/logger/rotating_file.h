#pragma once

// A log file that is rotated by size: when a write would take the file past
// its maximum size, the file is renamed with the rotation time in its name
// and a new one is started under the configured name. Rotated files beyond
// the backup count or older than the maximum age are removed, and the rest
// compressed if asked; that clean-up runs on a thread of its own so that
// writers never wait for it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "logger/backup_files.h"
#include "logger/sink.h"

namespace logger {

inline constexpr std::int64_t kDefaultMaxSizeBytes = 100LL << 20;

struct RotatingFileOptions {
  std::string filename;
  std::int64_t max_size_bytes = 0;  // 0: kDefaultMaxSizeBytes
  std::int64_t max_backups = 0;     // 0: keep every rotated file
  std::chrono::hours max_age{0};    // 0: remove none by age
  bool compress = false;            // gzip rotated files, adding ".gz"
  // The clock that names rotated files and ages them.
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

class RotatingFile : public Sink {
 public:
  explicit RotatingFile(RotatingFileOptions options);
  // Closes the file after finishing any clean-up already asked for.
  ~RotatingFile() override;
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  // Opens the file now rather than at the first write, so that a name that
  // cannot be a log file is known at once. The name is never followed as a
  // symbolic link, and what stands under it must be a regular file: a link,
  // a folder or a device fails, and is left as it is. Missing folders are
  // created with mode 0700.
  Status Open();

  // Opens the file on first use (appending to what is there), as Open does.
  // A single write larger than the maximum size goes whole into a file of
  // its own.
  Status Write(std::string_view bytes) override;

 private:
  std::int64_t MaxSize() const;
  Status OpenExistingOrNew(std::size_t write_size);
  Status Rotate();
  Status OpenNew();
  Status CreateFolder() const;
  std::string FreeBackupName() const;
  void RequestCleanUp();
  void CleanUpLoop();
  void CleanUp();

  const RotatingFileOptions options_;
  const LogFileName name_;

  std::mutex mutex_;  // guards the file
  int fd_ = -1;
  std::int64_t size_ = 0;

  std::mutex clean_up_mutex_;
  std::condition_variable clean_up_wanted_;
  bool clean_up_requested_ = false;
  bool stopping_ = false;
  std::thread clean_up_thread_;
};

}  // namespace logger
