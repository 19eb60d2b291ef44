/*
 * Makes the inputs of the extraction tests and inspects the results: archives come from libarchive
 * or from an external program run in a child process, and files are read, listed and patched in
 * place. Failures in these helpers are mostly thrown as exceptions, so a broken fixture does not
 * pass for a result of the code under test; the exit status of a program is returned instead, for
 * the caller to check. The offset helpers read the archive afresh from disk on each call, so they
 * see patches made earlier. They feed FlipByte and PatchBytes, which keep the file's length and
 * with it every other offset.
 */
#include "zip_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace archiver_test {
namespace {

// Goes from the last byte down, so the bytes 34 12 at width 2 give 0x1234. The result holds at
// most 4 bytes, and at() throws when the field runs past the end.
std::uint32_t ReadLittleEndian(const std::string& bytes, std::size_t offset, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  return value;
}

void Check(bool ok, struct archive* a, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + (archive_error_string(a) ? archive_error_string(a) : "?"));
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "vx8-archiver-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so the pattern must be a writable string and
  // holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

void WriteZip(const fs::path& zip, const std::vector<FixtureEntry>& entries,
              const std::optional<std::string>& password, bool zip64) {
  struct archive* a = archive_write_new();
  Check(archive_write_set_format_zip(a) == ARCHIVE_OK, a, "zip format");
  if (zip64) Check(archive_write_set_options(a, "zip:zip64") == ARCHIVE_OK, a, "zip64");
  if (password) {
    Check(archive_write_set_options(a, "zip:encryption=aes256") == ARCHIVE_OK, a, "encryption");
    Check(archive_write_set_passphrase(a, password->c_str()) == ARCHIVE_OK, a, "passphrase");
  }
  Check(archive_write_open_filename(a, zip.c_str()) == ARCHIVE_OK, a, "open " + zip.string());
  for (const auto& entry : entries) {
    // Compression is set anew for each entry and before its header, since libarchive applies it to
    // the entries that follow.
    Check((entry.stored ? archive_write_zip_set_compression_store(a) : archive_write_zip_set_compression_deflate(a)) ==
              ARCHIVE_OK,
          a, "compression");
    struct archive_entry* header = archive_entry_new();
    archive_entry_set_pathname_utf8(header, entry.name.c_str());
    switch (entry.kind) {
      case FixtureEntry::Kind::kFile:
        archive_entry_set_filetype(header, AE_IFREG);
        archive_entry_set_perm(header, 0644);
        // The size is declared before the header is written; the data written below must then
        // match it.
        archive_entry_set_size(header, static_cast<la_int64_t>(entry.content.size()));
        break;
      case FixtureEntry::Kind::kFolder:
        archive_entry_set_filetype(header, AE_IFDIR);
        archive_entry_set_perm(header, 0755);
        break;
      case FixtureEntry::Kind::kSymlink:
        archive_entry_set_filetype(header, AE_IFLNK);
        archive_entry_set_perm(header, 0777);
        archive_entry_set_symlink_utf8(header, entry.content.c_str());
        break;
    }
    Check(archive_write_header(a, header) == ARCHIVE_OK, a, "header " + entry.name);
    // Folders have no data, and a symlink's content has already gone into its header as the
    // target.
    if (entry.kind == FixtureEntry::Kind::kFile && !entry.content.empty()) {
      Check(archive_write_data(a, entry.content.data(), entry.content.size()) ==
                static_cast<la_ssize_t>(entry.content.size()),
            a, "data " + entry.name);
    }
    archive_entry_free(header);
  }
  Check(archive_write_close(a) == ARCHIVE_OK, a, "close");
  archive_write_free(a);
}

// Runs the program in a forked child with both output streams sent to a temporary file. A file,
// unlike a pipe, cannot fill up and block the child while the parent waits. A program that cannot
// be started is not an exception here but exit status 127, and a folder that cannot be entered is
// 126.
ProgramResult RunProgram(const std::vector<std::string>& argv, const fs::path& working_dir,
                         const std::vector<EnvChange>& env) {
  std::string output_path = (fs::temp_directory_path() / "vx8-program-output-XXXXXX").string();
  const int output = ::mkstemp(output_path.data());
  if (output < 0) throw std::runtime_error("mkstemp failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    if (::chdir(working_dir.c_str()) != 0) ::_exit(126);
    // This runs after the fork, so the test's own environment stays as it was. A changed PATH
    // already counts when execvp looks the program up.
    for (const auto& [name, value] : env) {
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    std::vector<char*> raw;
    for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    raw.push_back(nullptr);
    ::execvp(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(output);
  // Read only after waitpid, when the program has ended and its output is complete. Opening by
  // path starts at the first byte, wherever the shared descriptor stands.
  ProgramResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(output_path)};
  ::unlink(output_path.c_str());
  return result;
}

int Run7z(const std::vector<std::string>& args, const fs::path& working_dir) {
  std::vector<std::string> argv{"7z"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, working_dir).exit_status;
}

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("read " + path.string());
  // Stream buffer iterators take each byte as it is; formatted reading would skip whitespace.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ListTree(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(item.path(), folder).generic_string();
    // is_directory follows links, so without the second test a link to a folder would be listed as
    // a folder. The iterator does not descend into such links.
    if (item.is_directory() && !item.is_symlink()) name += '/';
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void PatchBytes(const fs::path& file, std::uint64_t offset, const std::string& bytes) {
  // Opening for both reading and writing keeps the existing content; output alone would truncate
  // the file.
  std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(offset));
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!io) throw std::runtime_error("patch " + file.string());
}

void FlipByte(const fs::path& file, std::uint64_t offset) {
  const std::string content = ReadFile(file);
  // Flipping the lowest bit always changes the byte, and at() throws for an offset past the end.
  PatchBytes(file, offset, std::string(1, static_cast<char>(content.at(offset) ^ 0x01)));
}

std::uint64_t FirstEntryDataOffset(const fs::path& zip) {
  const std::string content = ReadFile(zip);
  if (content.compare(0, 4, "PK\x03\x04") != 0) throw std::runtime_error("no local header at 0");
  // The name and the extra field follow 30 fixed bytes: a name of 7 and an extra field of 11 put
  // the data at 48.
  return 30 + ReadLittleEndian(content, 26, 2) + ReadLittleEndian(content, 28, 2);
}

std::uint64_t CentralDirectoryOffset(const fs::path& zip) {
  const std::string content = ReadFile(zip);
  // The end record comes last, so the search runs backwards and does not stop at the same four
  // bytes inside an entry's data.
  const std::size_t end_record = content.rfind("PK\x05\x06");
  if (end_record == std::string::npos) throw std::runtime_error("no end of central directory");
  return ReadLittleEndian(content, end_record + 16, 4);
}

std::uint64_t FirstEntryStoredSize(const fs::path& zip) {
  return ReadLittleEndian(ReadFile(zip), CentralDirectoryOffset(zip) + 20, 4);
}

std::string CompressibleText(std::size_t size) {
  std::ostringstream text;
  for (int line = 0; text.tellp() < static_cast<std::streamoff>(size); ++line) {
    text << "{\"line\":" << line << ",\"productType\":\"ZNCORE\",\"name\":\"instance-" << line * 7919 % 10007
         << "\"}\n";
  }
  // The loop stops at or beyond the size, so the last line may be cut in the middle.
  return text.str().substr(0, size);
}

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes on every
  // platform.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

}  // namespace archiver_test
