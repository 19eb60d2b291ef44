// Extraction of a mutated backup archive. The archive lies in a scratch
// folder next to a sentinel file, and is extracted into <scratch>/a/b/out:
// whatever it holds, afterwards the scratch folder holds nothing but the
// archive, the sentinel, both unchanged, and the output folder's subtree, in
// which no symbolic link exists and no file is longer than the longest size
// the central directory declares, nor all together longer than their sum; a
// failure's text never holds the password.
//
// Each input is extracted a second time with its first central record
// repeated at the end of the directory: two records then share one entry's
// bytes and one name, and that archive must be refused with nothing of it
// extracted.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "common/archiver/archive_file.h"
#include "common/archiver/central_directory.h"
#include "common/archiver/password_protected_unzipper.h"
#include "fuzz/require.h"

namespace fs = std::filesystem;

namespace {

// The password the seed archives are written with.
constexpr std::string_view kPassword = "fuzz-password";
constexpr std::string_view kSentinelText = "left alone";

struct Scratch {
  fs::path root;
  fs::path archive;
  fs::path sentinel;
  fs::path out;
};

const Scratch& TheScratch() {
  static const Scratch scratch = [] {
    std::string pattern = (fs::temp_directory_path() / "vx8-fuzz-archive-XXXXXX").string();
    fuzz::Require(mkdtemp(pattern.data()) != nullptr, "cannot create the scratch folder");
    const fs::path root = pattern;
    fs::create_directories(root / "a" / "b");
    std::ofstream(root / "a" / "sentinel", std::ios::binary) << kSentinelText;
    std::atexit([] { fs::remove_all(TheScratch().root); });
    return Scratch{root, root / "archive.zip", root / "a" / "sentinel", root / "a" / "b" / "out"};
  }();
  return scratch;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Below(const fs::path& path, const fs::path& folder) {
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

void RequireNothingOutside(const Scratch& scratch, std::string_view archive) {
  for (auto it = fs::recursive_directory_iterator(scratch.root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    if (Below(path, scratch.out)) {
      fuzz::Require(!it->is_symlink(), "extraction created a symbolic link");
      continue;
    }
    const bool known = path == scratch.archive || path == scratch.sentinel || path == scratch.root / "a" ||
                       path == scratch.root / "a" / "b";
    fuzz::Require(known, "extraction wrote outside the output folder");
  }
  fuzz::Require(ReadAll(scratch.sentinel) == kSentinelText, "extraction changed a file outside the output folder");
  fuzz::Require(ReadAll(scratch.archive) == archive, "extraction changed the archive");
}

// The sizes the central directory declares: the longest, and the sum
// (saturated). None when it cannot be read: then nothing may be extracted.
struct DeclaredSizes {
  std::uint64_t longest = 0;
  std::uint64_t total = 0;
};

DeclaredSizes Declared(const fs::path& archive) {
  DeclaredSizes sizes;
  auto file = archiver::ArchiveFile::Open(archive.string());
  if (!file) return sizes;
  auto records = archiver::ReadCentralDirectory(*file);
  if (!records) return sizes;
  for (const auto& record : *records) {
    sizes.longest = std::max(sizes.longest, record.uncompressed_size);
    sizes.total = record.uncompressed_size > UINT64_MAX - sizes.total ? UINT64_MAX : sizes.total + record.uncompressed_size;
  }
  return sizes;
}

void RequireWithinDeclared(const Scratch& scratch, const DeclaredSizes& declared) {
  std::uint64_t total = 0;
  std::error_code missing;
  for (auto it = fs::recursive_directory_iterator(scratch.out, missing); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_regular_file()) continue;
    fuzz::Require(it->file_size() <= declared.longest, "an extracted file is longer than any declared size");
    total += it->file_size();
  }
  fuzz::Require(total <= declared.total, "the extracted files are longer than the declared sizes together");
}

std::uint16_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}
std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Le16(bytes, at)) | static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}
void PutLe(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// `archive` with its first central record repeated after the last one, the
// classic end record counting it; empty when the archive has no such layout.
std::string WithFirstRecordRepeated(std::string_view archive) {
  constexpr std::size_t kEndRecordSize = 22;
  constexpr std::size_t kCentralRecordSize = 46;
  const std::size_t end_at = archive.rfind("PK\x05\x06");
  if (end_at == std::string_view::npos || archive.size() - end_at < kEndRecordSize) return {};
  const std::uint16_t entries = Le16(archive, end_at + 10);
  const std::uint32_t directory_size = Le32(archive, end_at + 12);
  const std::uint32_t directory_at = Le32(archive, end_at + 16);
  if (entries == 0 || entries == 0xFFFF || directory_at > end_at || directory_size > end_at - directory_at ||
      directory_size < kCentralRecordSize || Le32(archive, directory_at) != 0x02014b50) {
    return {};
  }
  const std::size_t record_size = kCentralRecordSize + Le16(archive, directory_at + 28) +
                                  Le16(archive, directory_at + 30) + Le16(archive, directory_at + 32);
  if (record_size > directory_size || directory_size + record_size > UINT32_MAX) return {};
  std::string repeated(archive.substr(0, directory_at + directory_size));
  repeated.append(archive.substr(directory_at, record_size));
  repeated.append(archive.substr(directory_at + directory_size));
  const std::size_t new_end_at = end_at + record_size;
  PutLe(repeated, new_end_at + 8, Le16(archive, end_at + 8) + 1u, 2);
  PutLe(repeated, new_end_at + 10, entries + 1u, 2);
  PutLe(repeated, new_end_at + 12, static_cast<std::uint32_t>(directory_size + record_size), 4);
  return repeated;
}

void Write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Extracts the scratch archive and checks what it left; true when it extracted.
bool ExtractAndCheck(const Scratch& scratch, std::string_view archive) {
  Write(scratch.archive, archive);
  static const auto unzipper = archiver::NewPasswordProtectedUnzipper(std::string(kPassword));
  const auto extracted = unzipper->Unzip(scratch.archive.string(), scratch.out.string());
  // Only the refusal of a path names an entry, whose name may hold anything.
  fuzz::Require(extracted || errors::Is(extracted.error(), archiver::ErrEntryOutsideFolder) ||
                    extracted.error().message().find(kPassword) == std::string::npos,
                "an extraction error shows the password");

  RequireNothingOutside(scratch, archive);
  RequireWithinDeclared(scratch, Declared(scratch.archive));
  return extracted.has_value();
}

void Clear(const Scratch& scratch) {
  std::error_code ignored;
  fs::remove_all(scratch.out, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  const Scratch& scratch = TheScratch();
  ExtractAndCheck(scratch, archive);
  Clear(scratch);

  if (const std::string repeated = WithFirstRecordRepeated(archive); !repeated.empty()) {
    fuzz::Require(!ExtractAndCheck(scratch, repeated), "an archive with a repeated record was extracted");
    std::error_code missing;
    fuzz::Require(fs::recursive_directory_iterator(scratch.out, missing) == fs::recursive_directory_iterator(),
                  "an archive with a repeated record left entries behind");
    Clear(scratch);
  }
  return 0;
}
