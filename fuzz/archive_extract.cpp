// Extraction of a mutated backup archive. The archive lies in a scratch
// folder next to a sentinel file, and is extracted into <scratch>/a/b/out:
// whatever it holds, afterwards the scratch folder holds nothing but the
// archive, the sentinel, both unchanged, and the output folder's subtree, in
// which no symbolic link exists; a failure's text never holds the password.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  const Scratch& scratch = TheScratch();
  std::ofstream(scratch.archive, std::ios::binary | std::ios::trunc).write(archive.data(),
                                                                          static_cast<std::streamsize>(size));

  static const auto unzipper = archiver::NewPasswordProtectedUnzipper(std::string(kPassword));
  const auto extracted = unzipper->Unzip(scratch.archive.string(), scratch.out.string());
  // Only the refusal of a path names an entry, whose name may hold anything.
  fuzz::Require(extracted || errors::Is(extracted.error(), archiver::ErrEntryOutsideFolder) ||
                    extracted.error().message().find(kPassword) == std::string::npos,
                "an extraction error shows the password");

  RequireNothingOutside(scratch, archive);
  std::error_code ignored;
  fs::remove_all(scratch.out, ignored);
  return 0;
}
