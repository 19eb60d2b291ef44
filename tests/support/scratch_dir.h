#pragma once

// A private temporary folder for one server's files (logs, data, records),
// removed with everything in it when the handle goes away.

#include <memory>
#include <string>

#include "errors/error.h"

namespace testsupport {

class ScratchDir {
 public:
  // A fresh folder (mode 0700) under $TMPDIR or /tmp, named after `purpose`.
  static Result<std::unique_ptr<ScratchDir>> Create(const std::string& purpose);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  explicit ScratchDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace testsupport
