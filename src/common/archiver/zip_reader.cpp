#include "common/archiver/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>

#include "common/archiver/errors.h"
#include "common/archiver/libarchive_error.h"
#include "commons/fsutil/system_error.h"

namespace archiver {
namespace {

// How much libarchive reads from the archive file at a time.
constexpr std::size_t kReadBlockSize = 64 * 1024;

// Entry names and link texts in UTF-8 where libarchive can give them so; the
// locale's form otherwise (names of archives that don't declare UTF-8).
const char* Utf8OrLocal(const char* utf8, const char* local) { return utf8 != nullptr ? utf8 : local; }

// libarchive converts the names of entries flagged as UTF-8 into the charset
// of the current locale; in the "C" locale a name with a single non-ASCII
// letter is then lost. While libarchive reads names, this thread (and only
// this thread) uses a UTF-8 character set.
class Utf8NamesScope {
 public:
  Utf8NamesScope() : previous_(Utf8Locale() != nullptr ? ::uselocale(Utf8Locale()) : nullptr) {}
  ~Utf8NamesScope() {
    if (previous_ != nullptr) ::uselocale(previous_);
  }
  Utf8NamesScope(const Utf8NamesScope&) = delete;
  Utf8NamesScope& operator=(const Utf8NamesScope&) = delete;

 private:
  static locale_t Utf8Locale() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return utf8;
  }
  locale_t previous_;
};

}  // namespace

void ZipReader::ArchiveFree::operator()(struct archive* a) const { archive_read_free(a); }

Result<ZipReader> ZipReader::Open(const std::string& path, const std::string& password) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return Fail(fsutil::SystemError("open", path, errno));
  const Utf8NamesScope utf8_names;
  std::unique_ptr<struct archive, ArchiveFree> archive(archive_read_new());
  if (!archive) return Fail("zip reader: out of memory");
  if (archive_read_support_format_zip_seekable(archive.get()) != ARCHIVE_OK ||
      archive_read_add_passphrase(archive.get(), password.c_str()) != ARCHIVE_OK ||
      archive_read_open_fd(archive.get(), file.get(), kReadBlockSize) != ARCHIVE_OK) {
    return Fail(LibarchiveError(archive.get()));
  }
  auto methods = ReadEntryMethods(file.get());
  if (!methods) return Fail(methods.error());
  return ZipReader(std::move(file), std::move(archive), std::move(*methods));
}

Result<const EntryMethod*> ZipReader::MethodOf(const std::string& name) {
  // libarchive returns the entries in the order of their local headers, as
  // the records are; the name check keeps the two in step should libarchive
  // pass over a record (it folds macOS resource forks into their files).
  // Names it has converted (another charset, "\\" for "/") are not compared.
  const auto same_name = [&](const EntryMethod& method) {
    return method.name == name || !std::ranges::all_of(method.name, [](char c) {
      return static_cast<unsigned char>(c) < 0x80 && c != '\\';
    });
  };
  for (std::size_t i = next_method_; i < methods_.size(); ++i) {
    if (same_name(methods_[i])) {
      next_method_ = i + 1;
      return &methods_[i];
    }
  }
  if (next_method_ < methods_.size()) return &methods_[next_method_++];
  return Fail(ErrFormat);
}

Result<std::optional<ZipEntry>> ZipReader::Next() {
  const Utf8NamesScope utf8_names;
  struct archive_entry* entry = nullptr;
  const int status = archive_read_next_header(archive_.get(), &entry);
  if (status == ARCHIVE_EOF) return std::nullopt;
  // ARCHIVE_WARN is a name that can't be converted to the locale; the UTF-8 form is used.
  if (status < ARCHIVE_WARN) return Fail(LibarchiveError(archive_.get()));
  const char* name = Utf8OrLocal(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
  if (name == nullptr) return Fail("zip: entry without a readable name");
  ZipEntry result{.name = name};
  auto method = MethodOf(result.name);
  if (!method) return Fail(method.error());
  if (!(*method)->accepted) return Fail((*method)->accepted.error());
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      result.type = EntryType::kFolder;
      break;
    case AE_IFLNK: {
      result.type = EntryType::kSymlink;
      const char* target = Utf8OrLocal(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
      result.link_target = target != nullptr ? target : "";
      break;
    }
    default:
      result.type = result.name.ends_with('/') ? EntryType::kFolder : EntryType::kFile;
  }
  return result;
}

Result<std::size_t> ZipReader::Read(std::span<char> buffer) {
  const la_ssize_t count = archive_read_data(archive_.get(), buffer.data(), buffer.size());
  if (count < 0) return Fail(LibarchiveError(archive_.get()));
  return static_cast<std::size_t>(count);
}

}  // namespace archiver
