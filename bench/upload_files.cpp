/*
 * Creates the files of an upload set on disk and writes the list that pairs each path with its
 * object key. One random generator runs through all files of a set, so their contents differ,
 * while its seed depends only on the set's shape.
 */
#include "upload_files.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>

namespace bench {
namespace {

constexpr std::size_t kBlock = 1 << 20;

// Bytes that differ from block to block and file to file, so no store or
// transport can shortcut repeated content.
Status WriteRandomFile(const std::string& path, std::uint64_t size, std::mt19937_64& generator) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Fail("generate " + path + ": cannot create it");
  std::vector<std::uint64_t> block(kBlock / sizeof(std::uint64_t));
  // Filled with random words once per file; each later block changes only a few words, which is
  // cheaper than drawing 131072 new ones.
  for (auto& word : block) word = generator();
  for (std::uint64_t written = 0; written < size;) {
    block[generator() % block.size()] ^= generator();
    // Set after the random change, so word 0 holds the block's offset even if that change hit it.
    // A file of 2.5 MiB gets 0, 1048576 and 2097152 there, and its last chunk is half a block.
    block[0] = written;
    const auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(kBlock, size - written));
    out.write(reinterpret_cast<const char*>(block.data()), chunk);
    written += static_cast<std::uint64_t>(chunk);
  }
  if (!out.flush()) return Fail("generate " + path + ": write failed");
  return {};
}

}  // namespace

Result<UploadSet> GenerateUploadSet(const std::string& name, const std::string& folder, std::size_t count,
                                    std::uint64_t size) {
  // Small sets spread over version folders as a real vpack folder does.
  constexpr std::size_t kFilesPerVersion = 500;
  UploadSet set{name, {}, 0};
  // The same count and size give the same bytes in every run.
  std::mt19937_64 generator(count * 7919 + size);
  for (std::size_t i = 0; i < count; ++i) {
    // Files 0 to 499 go to "1.0" and file 500 starts "1.1", so 2000 files fill "1.0" to "1.3".
    const std::string version = fmt::format("1.{}", i / kFilesPerVersion);
    const std::string file = fmt::format("file-{:05}.bin", i);
    const std::filesystem::path dir = std::filesystem::path(folder) / version;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return Fail("generate " + dir.string() + ": " + error.message());
    const std::string path = (dir / file).string();
    if (auto written = WriteRandomFile(path, size, generator); !written) return Fail(written.error());
    set.files.push_back({path, name + "/" + version + "/" + file});
    set.bytes += size;
  }
  return set;
}

// Readers split at line breaks and the first tab, so a path may contain neither.
Status WriteUploadList(const UploadSet& set, const std::string& prefix, const std::string& list_file) {
  std::ofstream out(list_file, std::ios::trunc);
  for (const UploadFile& file : set.files) out << file.path << '\t' << prefix << file.key << '\n';
  if (!out.flush()) return Fail("write " + list_file + ": failed");
  return {};
}

}  // namespace bench
