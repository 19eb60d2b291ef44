#include "upload_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>

namespace s3test {

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t word = generator();
    for (std::size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<char>(word >> (8 * j));
  }
  return bytes;
}

void Overwrite(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  EXPECT_TRUE(out) << "write " << path;
}

UploadFiles::UploadFiles() {
  static std::atomic<int> made{0};
  dir_ = std::filesystem::path(::testing::TempDir()) /
         ("awss3-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
  std::filesystem::create_directories(dir_);
}

UploadFiles::~UploadFiles() { std::filesystem::remove_all(dir_); }

std::filesystem::path UploadFiles::Write(const std::string& name, const std::string& content) const {
  std::filesystem::path path = dir_ / name;
  Overwrite(path, content);
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
  return path;
}

}  // namespace s3test
