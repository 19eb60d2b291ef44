/*
 * Generates the folder tree that is later zipped: small JSON records, binaries of random bytes and
 * one long log. ScaledShape fits the sizes to a wanted total, and WriteBackupTree writes the parts
 * in turn, streaming the large files through WriteGenerated. The random generators have fixed
 * seeds, so repeated runs of the same program with the same shape produce the same content.
 */
#include "extraction_backup.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include <fmt/format.h>

namespace bench {
namespace {

namespace fs = std::filesystem;

// Each small file's JSON body: a few hundred bytes to a few KiB, as the
// console's exported records are.
std::string JsonRecord(int index, std::mt19937_64& random) {
  // Doubled braces are fmt's escape for a literal one. The mask keeps 48 bits, which fit the 12
  // hex digits of the last group; index 10 starts the id with 0000000a.
  std::string json = fmt::format(R"({{"id":"{:08x}-4b1d-4c3a-9e57-{:012x}","productType":"{}","name":"device-{}",)",
                                 index, random() & 0xFFFFFFFFFFFF, index % 3 == 0 ? "ZNCORE" : "KIOSK", index);
  json += R"("settings":[)";
  const int settings = 4 + static_cast<int>(random() % 60);
  for (int i = 0; i < settings; ++i) {
    json += fmt::format(R"({}{{"key":"setting.{}.{}","value":"{:x}","enabled":{}}})", i == 0 ? "" : ",", index % 97,
                        i, random(), (random() & 1) != 0 ? "true" : "false");
  }
  json += "]}\n";
  return json;
}

// Writes `size` bytes that `next_block` fills, one megabyte at a time.
template <typename Fill>
Status WriteGenerated(const fs::path& path, std::uint64_t size, Fill next_block) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block(1 << 20);
  for (std::uint64_t written = 0; written < size && out;) {
    // The last block may be shorter: 2.5 MiB is written as 1, 1 and 0.5 MiB. A size of 0 skips the
    // loop and leaves an empty file.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
    next_block(std::span<char>(block.data(), count));
    out.write(block.data(), static_cast<std::streamsize>(count));
    written += count;
  }
  // Closing flushes what is still buffered, so the check has to come afterwards to catch a failure
  // in that last write.
  out.close();
  if (!out) return Fail(fmt::format("write {}", path.string()));
  return {};
}

// Lines of a service log: repetitive, as logs are, so deflate shrinks it
// to about a sixth.
class LogLines {
 public:
  // line_ and at_ persist between calls, so a line cut off at the end of one block continues in
  // the next.
  void Fill(std::span<char> block) {
    for (char& c : block) {
      if (at_ == line_.size()) NextLine();
      c = line_[at_++];
    }
  }

 private:
  void NextLine() {
    static constexpr const char* kLevels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"};
    static constexpr const char* kEvents[] = {"request served", "instance upserted", "licence linked",
                                              "vpack uploaded", "retrying after timeout"};
    ++line_number_;
    line_ = fmt::format("2026-12-15T{:02}:{:02}:{:02}.{:03}Z {} [worker-{}] {} id={:x} took={}ms\n",
                        line_number_ / 3600000 % 24, line_number_ / 60000 % 60, line_number_ / 1000 % 60,
                        line_number_ % 1000, kLevels[random_() % 6], random_() % 16, kEvents[random_() % 5],
                        random_() % 100000, random_() % 2000);
    at_ = 0;
  }
  std::mt19937_64 random_{42};
  std::uint64_t line_number_ = 0;
  std::string line_;
  std::size_t at_ = 0;
};

}  // namespace

std::uint64_t ExtractionBackupShape::TotalBytes() const {
  // A JSON record averages about 2.5 KiB.
  return static_cast<std::uint64_t>(json_files) * 2560 + binary_files * binary_bytes + log_bytes;
}

std::string ExtractionBackupShape::Describe() const {
  return fmt::format("{} JSON files, {} binaries of {} MiB, a {} MiB log", json_files, binary_files,
                     binary_bytes >> 20, log_bytes >> 20);
}

// The number of binaries stays fixed while their size scales. For 100 MiB the scale is about
// 0.099, giving 396 JSON files, three binaries of about 19.8 MiB and a log of about 39.6 MiB.
ExtractionBackupShape ScaledShape(std::uint64_t total_mib) {
  ExtractionBackupShape shape;
  const double scale = static_cast<double>(total_mib << 20) / static_cast<double>(shape.TotalBytes());
  shape.json_files = std::max(1, static_cast<int>(shape.json_files * scale));
  shape.binary_bytes = static_cast<std::uint64_t>(static_cast<double>(shape.binary_bytes) * scale);
  shape.log_bytes = static_cast<std::uint64_t>(static_cast<double>(shape.log_bytes) * scale);
  return shape;
}

Status WriteBackupTree(const fs::path& folder, const ExtractionBackupShape& shape) {
  std::mt19937_64 random(7);
  for (int i = 0; i < shape.json_files; ++i) {
    const fs::path path = folder / "data" / fmt::format("group-{:02}", i % 40) / fmt::format("record-{:05}.json", i);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << JsonRecord(i, random);
  }
  for (int i = 0; i < shape.binary_files; ++i) {
    const fs::path path = folder / "vpack" / "zncore" / fmt::format("1.{}", i) / "package.bin";
    fs::create_directories(path.parent_path());
    // Each binary has its own seed, so no two repeat the same stream of bytes.
    std::mt19937_64 bytes(100 + static_cast<unsigned>(i));
    auto written = WriteGenerated(path, shape.binary_bytes, [&](std::span<char> block) {
      // Fills eight bytes at a time and caps the last copy, so a block of 13 bytes takes 8 and
      // then 5 without writing past its end.
      for (std::size_t at = 0; at < block.size(); at += 8) {
        const std::uint64_t word = bytes();
        std::memcpy(block.data() + at, &word, std::min<std::size_t>(8, block.size() - at));
      }
    });
    if (!written) return written;
  }
  // The lambda holds log by reference, which lets its position and line number carry over from
  // block to block.
  LogLines log;
  fs::create_directories(folder / "logs");
  return WriteGenerated(folder / "logs" / "console.log", shape.log_bytes, [&](std::span<char> block) { log.Fill(block); });
}

}  // namespace bench
