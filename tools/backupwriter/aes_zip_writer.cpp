/*
 * Wraps one libarchive write handle per writer and sends folders, files and entries of unknown
 * size through a common header step, with content following through Write. A handle is configured
 * first, then opened on a file descriptor or on another writer, then given entries, and closed
 * last. For a nested archive, the inner handle's output callback calls Write on the outer writer,
 * so the outer entry must stay open until the inner archive is closed. Errors carry libarchive's
 * own text behind a short context.
 */
#include "aes_zip_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/archiver/file_descriptor.h"
#include "commons/fsutil/system_error.h"

namespace backupwriter {
namespace {

// 256 KiB per read. With full reads, a 600 KiB file takes three (256, 256 and 88) and a fourth
// that returns 0 at the end.
constexpr std::size_t kCopyBlockSize = 256 * 1024;

// libarchive's callback that hands a nested archive's bytes to the entry
// the outer writer has open.
la_ssize_t WriteIntoOuterEntry(struct archive* inner, void* outer, const void* buffer, std::size_t length) {
  auto written = static_cast<AesZipWriter*>(outer)->Write({static_cast<const char*>(buffer), length});
  if (!written) {
    // Copies the outer writer's error onto the inner handle, where LastError of the inner writer
    // will find it. The "%s" keeps a percent sign in the message from being read as a format.
    archive_set_error(inner, EIO, "%s", written.error().message().c_str());
    return -1;
  }
  // Write returns success only after taking all the bytes, so the full length can be reported.
  return static_cast<la_ssize_t>(length);
}

}  // namespace

Result<std::unique_ptr<AesZipWriter>> AesZipWriter::New(const std::string& password) {
  struct archive* a = archive_write_new();
  if (a == nullptr) return Fail("zip writer: out of memory");
  // Takes ownership before the setup calls, so that a failure in one of them frees the handle
  // through the destructor.
  std::unique_ptr<AesZipWriter> writer(new AesZipWriter(a));
  // The format comes first because the "zip:" option addresses the format already set. A warning
  // counts as failure too, since each result must be exactly ARCHIVE_OK.
  if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
      archive_write_set_options(a, "zip:encryption=aes256") != ARCHIVE_OK ||
      archive_write_set_passphrase(a, password.c_str()) != ARCHIVE_OK ||
      // The archive ends where its last byte is: no padding to a block size.
      archive_write_set_bytes_per_block(a, 0) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK) {
    return Fail(writer->LastError("set up zip writer"));
  }
  return writer;
}

Result<std::unique_ptr<AesZipWriter>> AesZipWriter::ToFile(int fd, const std::string& password) {
  auto writer = New(password);
  if (!writer) return writer;
  if (archive_write_open_fd((*writer)->archive_, fd) != ARCHIVE_OK) {
    return Fail((*writer)->LastError("open zip writer"));
  }
  return writer;
}

Result<std::unique_ptr<AesZipWriter>> AesZipWriter::IntoEntry(AesZipWriter& outer, const std::string& password) {
  auto writer = New(password);
  if (!writer) return writer;
  // Only a write callback is given. Without a close callback, finishing the inner archive leaves
  // the outer entry open, and the outer writer stays in charge of ending it.
  if (archive_write_open2((*writer)->archive_, &outer, nullptr, WriteIntoOuterEntry, nullptr, nullptr) != ARCHIVE_OK) {
    return Fail((*writer)->LastError("open nested zip writer"));
  }
  return writer;
}

// Freeing a handle that was not closed makes libarchive close it first, which can still write, and
// the result is dropped here. Call Close to learn whether the archive was finished.
AesZipWriter::~AesZipWriter() { archive_write_free(archive_); }

errors::Error AesZipWriter::LastError(std::string_view context) const {
  // Null when libarchive recorded no text for the failure.
  const char* message = archive_error_string(archive_);
  return errors::Error(fmt::format("{}: {}", context, message != nullptr ? message : "unknown failure"));
}

Status AesZipWriter::WriteHeader(std::string_view name, bool folder, std::time_t modified,
                                 std::optional<std::int64_t> size, Compression compression) {
  // The choice applies to entries whose header is written afterwards, so it is made anew for each
  // entry and before its header.
  const int chosen = compression == Compression::kStore ? archive_write_zip_set_compression_store(archive_)
                                                        : archive_write_zip_set_compression_deflate(archive_);
  if (chosen != ARCHIVE_OK) return Fail(LastError("choose compression"));
  std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(archive_entry_new(), archive_entry_free);
  // A string_view need not end in a null character, which the C call below needs.
  const std::string name_text(name);
  archive_entry_set_pathname_utf8(entry.get(), name_text.c_str());
  archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry.get(), folder ? 0755 : 0644);
  archive_entry_set_mtime(entry.get(), modified, 0);
  // Left unset for BeginEntry, where the length is known only once the content has been written.
  if (size) archive_entry_set_size(entry.get(), *size);
  if (archive_write_header(archive_, entry.get()) != ARCHIVE_OK) {
    return Fail(LastError(fmt::format("write zip entry {}", name)));
  }
  return {};
}

Status AesZipWriter::AddFolder(std::string_view name, std::time_t modified) {
  return WriteHeader(name, true, modified, 0, Compression::kStore);
}

Status AesZipWriter::BeginEntry(std::string_view name, std::time_t modified, Compression compression) {
  return WriteHeader(name, false, modified, std::nullopt, compression);
}

Status AesZipWriter::AddFile(std::string_view name, const std::filesystem::path& source, Compression compression) {
  const archiver::FileDescriptor file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return Fail(fsutil::SystemError("open", source.string(), errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Fail(fsutil::SystemError("stat", source.string(), errno));
  // Taken from the open descriptor rather than the path, so it describes the very file that is
  // read below.
  const la_int64_t size = info.st_size;
  if (auto header = WriteHeader(name, false, info.st_mtime, size, compression); !header) return header;

  std::vector<char> buffer(kCopyBlockSize);
  // Counts what was read, to catch a file that shrank: 1000 bytes declared and 900 copied is an
  // error. Bytes beyond the declared size are refused earlier, in Write.
  la_int64_t copied = 0;
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    // A signal arrived before any byte was read; nothing is lost by trying again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Fail(fsutil::SystemError("read", source.string(), errno));
    if (count == 0) break;
    if (auto written = Write({buffer.data(), static_cast<std::size_t>(count)}); !written) return written;
    copied += count;
  }
  // The size went into the entry's header; a file that changed meanwhile would make a broken entry.
  if (copied != size) return Fail(fmt::format("{} changed while it was being archived", source.string()));
  return {};
}

Status AesZipWriter::Write(std::span<const char> data) {
  while (!data.empty()) {
    // libarchive may take less than it is offered. With 60 bytes left of the declared size and 100
    // offered, the first call takes 60 and the next takes 0, which ends in the error below.
    const la_ssize_t written = archive_write_data(archive_, data.data(), data.size());
    if (written < 0) return Fail(LastError("write zip data"));
    // Nothing taken: more content than the entry's header declared.
    if (written == 0) return Fail("write zip data: more content than the entry's declared size");
    data = data.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Status AesZipWriter::Close() {
  // Closing a nested writer sends its last bytes through the outer one, so a failure of the outer
  // archive can surface here as well.
  if (archive_write_close(archive_) != ARCHIVE_OK) return Fail(LastError("finish zip"));
  return {};
}

}  // namespace backupwriter
