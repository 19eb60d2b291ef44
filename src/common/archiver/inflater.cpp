/*
 * Feeds blocks of raw deflate data through one zlib stream that lives as long as its Inflater. The
 * caller sets input, inflates until the step is finished, and sets more input when it runs out.
 */
#include "common/archiver/inflater.h"

#include <fmt/format.h>

namespace archiver {
namespace {

// Negative window bits: a raw deflate stream with a 32 KiB window.
constexpr int kRawDeflateWindowBits = -15;

}  // namespace

// inflateEnd reaches zlib's state through the stream, so it must run before the delete.
void Inflater::StreamEnd::operator()(z_stream* stream) const {
  inflateEnd(stream);
  delete stream;
}

Result<Inflater> Inflater::New() {
  auto* stream = new z_stream{};
  if (const int status = inflateInit2(stream, kRawDeflateWindowBits); status != Z_OK) {
    // Freed by hand, as the owning pointer with its inflateEnd does not exist yet.
    delete stream;
    return Fail(fmt::format("zip: cannot start decompression (zlib status {})", status));
  }
  return Inflater(std::unique_ptr<z_stream, StreamEnd>(stream));
}

void Inflater::SetInput(std::span<const char> input) {
  stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream_->avail_in = static_cast<uInt>(input.size());
}

Result<Inflater::Step> Inflater::Inflate(std::span<char> out) {
  stream_->next_out = reinterpret_cast<Bytef*>(out.data());
  stream_->avail_out = static_cast<uInt>(out.size());
  const int status = inflate(stream_.get(), Z_NO_FLUSH);
  // zlib counts avail_out down: with room for 100 bytes and 30 left over, 70 were produced.
  const Step step{.produced = out.size() - stream_->avail_out, .finished = status == Z_STREAM_END};
  // Z_BUF_ERROR only says that no progress was possible this time.
  if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
    return Fail(fmt::format("zlib status {}", status));
  }
  return step;
}

}  // namespace archiver
