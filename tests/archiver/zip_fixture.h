#pragma once

// Archives and folders for the extraction tests, made at test time: with
// libarchive's writer (which keeps any entry name, hostile ones included) and
// with 7-Zip, an independent AES writer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace archiver_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

struct FixtureEntry {
  enum class Kind { kFile, kFolder, kSymlink };
  std::string name;
  std::string content;  // for kSymlink: the link's target
  Kind kind = Kind::kFile;
  bool stored = false;  // deflated otherwise
};

// Writes `entries` in order with libarchive, encrypted with AES-256 when a
// password is given, with ZIP64 extensions on every entry when `zip64` is set.
// Names are taken as UTF-8. Throws on failure.
void WriteZip(const fs::path& zip, const std::vector<FixtureEntry>& entries,
              const std::optional<std::string>& password = std::nullopt, bool zip64 = false);

struct ProgramResult {
  int exit_status;     // -1 when the program did not exit normally
  std::string output;  // standard output and standard error together
};
// A variable to set (or, with nullopt, to remove) for the program only.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Runs `argv` (argv[0] looked up on PATH) in `working_dir` and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& argv, const fs::path& working_dir,
                         const std::vector<EnvChange>& env = {});
// Runs `7z` with `args` in `working_dir`; returns its exit status.
int Run7z(const std::vector<std::string>& args, const fs::path& working_dir);

void WriteFile(const fs::path& path, const std::string& content);
std::string ReadFile(const fs::path& path);
// Every file and folder below `folder`, relative, sorted ("data/", "data/x").
std::vector<std::string> ListTree(const fs::path& folder);

// Byte surgery on an archive written by the helpers above.
void FlipByte(const fs::path& file, std::uint64_t offset);
void PatchBytes(const fs::path& file, std::uint64_t offset, const std::string& bytes);
// Where the first entry's stored data (for AES: the salt) begins.
std::uint64_t FirstEntryDataOffset(const fs::path& zip);
// Where the central directory's first record begins.
std::uint64_t CentralDirectoryOffset(const fs::path& zip);
// The first entry's stored size (for AES: salt, verifier, ciphertext and
// authentication code), from its central record.
std::uint64_t FirstEntryStoredSize(const fs::path& zip);

// Text of `size` bytes that compresses well but is not one repeated byte.
std::string CompressibleText(std::size_t size);
// `size` bytes that do not compress.
std::string RandomBytes(std::size_t size, std::uint32_t seed);

}  // namespace archiver_test
