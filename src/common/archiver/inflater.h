#pragma once

// Raw deflate decompression (no zlib or gzip wrapper, as ZIP stores it)
// over zlib.

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <span>

#include "errors/error.h"

namespace archiver {

class Inflater {
 public:
  static Result<Inflater> New();

  // The compressed bytes to go on with; they stay the caller's and must
  // outlive the calls to Inflate that use them.
  void SetInput(std::span<const char> input);
  bool NeedsInput() const { return stream_->avail_in == 0; }
  std::size_t InputLeft() const { return stream_->avail_in; }

  struct Step {
    std::size_t produced = 0;
    bool finished = false;  // the deflate stream has ended
  };
  // Decompresses into `out` as far as input and room allow. Fails when the
  // input is not valid deflate data.
  Result<Step> Inflate(std::span<char> out);

 private:
  struct StreamEnd {
    void operator()(z_stream* stream) const;
  };
  explicit Inflater(std::unique_ptr<z_stream, StreamEnd> stream) : stream_(std::move(stream)) {}

  // zlib's state points back at its z_stream, which therefore never moves.
  std::unique_ptr<z_stream, StreamEnd> stream_;
};

}  // namespace archiver
