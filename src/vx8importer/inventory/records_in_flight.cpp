/*
 * Keeps an append-only journal of groups of document keys, so that a later Open can tell which
 * groups were begun but not finished. Begin writes a numbered line with the keys as JSON and
 * returns the number; Finish writes a matching end line under the same number. Open reads the
 * whole journal back, pairs the lines and holds on to the groups left without an end until Restart
 * empties both the file and that list. Begin and Finish may run on several threads, as one mutex
 * covers the numbering and the writes.
 */
#include "vx8importer/inventory/records_in_flight.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "commons/fsutil/system_error.h"
#include "logger/logger.h"

namespace vx8importer {
namespace {

// One run's journal holds two short lines per record; no inventory comes
// near this.
constexpr off_t kMaxJournalBytes = off_t{512} << 20;
// A journal damaged throughout is named by its first lines and a count.
constexpr std::uint64_t kMaxWarnedLines = 10;
// The trailing space belongs to the prefix, so what remains after cutting it off starts directly
// with the entry number. Begin and Finish write with the same constants that UnfinishedIn matches.
constexpr std::string_view kBegin = "begin ";
constexpr std::string_view kEnd = "end ";

errors::Error FileError(std::string_view what, const std::string& path, int error_number) {
  return fsutil::SystemError(fmt::format("{} records journal", what), path, error_number);
}

// The whole text must be one decimal number that fits 64 bits: "12" gives 12, while "", "12x",
// "-1" and an overflowing number give none.
std::optional<std::uint64_t> EntryNumber(std::string_view text) {
  std::uint64_t entry = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), entry);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return entry;
}

// Canonical extended JSON spells out the BSON types, so a 64-bit integer in a filter does not come
// back as a 32-bit one. It also escapes line breaks inside strings, which keeps an entry on a
// single line, as UnfinishedIn splits the text at each newline.
std::string EncodeDocuments(std::span<const KeyedDocument> documents) {
  bson_t line = BSON_INITIALIZER;
  bson_t array;
  bson_append_array_begin(&line, "documents", -1, &array);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string key = std::to_string(i);
    bson_t keyed;
    // The nested document is built in its parent's buffer, so it must be ended before the array
    // takes its next item, and the array before the line is encoded.
    bson_append_document_begin(&array, key.c_str(), -1, &keyed);
    BSON_APPEND_UTF8(&keyed, "database", documents[i].database.c_str());
    BSON_APPEND_UTF8(&keyed, "collection", documents[i].collection.c_str());
    BSON_APPEND_DOCUMENT(&keyed, "filter", documents[i].filter.get());
    bson_append_document_end(&array, &keyed);
  }
  bson_append_array_end(&line, &array);
  char* json = bson_as_canonical_extended_json(&line, nullptr);
  std::string encoded(json);
  bson_free(json);
  bson_destroy(&line);
  return encoded;
}

// All or nothing: one unusable document makes the whole line unreadable, rather than giving back a
// group with some of its keys left out.
std::optional<UnfinishedRecord> DecodeDocuments(std::string_view json) {
  bson_error_t error;
  document::Bson line(bson_new_from_json(reinterpret_cast<const std::uint8_t*>(json.data()),
                                         static_cast<ssize_t>(json.size()), &error));
  if (!line) return std::nullopt;
  bson_iter_t documents;
  bson_iter_t each;
  if (!bson_iter_init_find(&documents, line.get(), "documents") || !BSON_ITER_HOLDS_ARRAY(&documents) ||
      !bson_iter_recurse(&documents, &each)) {
    return std::nullopt;
  }
  UnfinishedRecord record;
  while (bson_iter_next(&each)) {
    bson_iter_t field;
    if (!BSON_ITER_HOLDS_DOCUMENT(&each) || !bson_iter_recurse(&each, &field)) return std::nullopt;
    KeyedDocument keyed;
    while (bson_iter_next(&field)) {
      const std::string_view name = bson_iter_key(&field);
      // A field of an unknown name or the wrong type is passed over here; if that leaves a
      // required one unset, the check after the loop refuses the line.
      if ((name == "database" || name == "collection") && BSON_ITER_HOLDS_UTF8(&field)) {
        (name == "database" ? keyed.database : keyed.collection) = bson_iter_utf8(&field, nullptr);
      } else if (name == "filter" && BSON_ITER_HOLDS_DOCUMENT(&field)) {
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        bson_iter_document(&field, &length, &data);
        // The iterator's data points into the parsed line, which is freed on return;
        // bson_new_from_data copies it, so the filter can outlive the line.
        keyed.filter = document::Bson(bson_new_from_data(data, length));
      }
    }
    // A filter without keys would delete a whole collection.
    if (keyed.database.empty() || keyed.collection.empty() || !keyed.filter || bson_empty(keyed.filter.get())) {
      return std::nullopt;
    }
    record.push_back(std::move(keyed));
  }
  if (record.empty()) return std::nullopt;  // Begin is never called without keys
  return record;
}

// The begun entries of `text` that no "end" line follows, in entry order.
std::vector<UnfinishedRecord> UnfinishedIn(std::string_view text, const std::string& path) {
  // Keyed by entry number, so an end line finds its begin whatever other entries were written
  // between them, and the result comes out in numeric order. A repeated begin replaces the earlier
  // keys.
  std::map<std::uint64_t, UnfinishedRecord> begun;
  std::uint64_t line_number = 0;
  std::uint64_t unreadable = 0;
  // A last line without its newline was torn by the end of its writer.
  for (std::size_t newline = text.find('\n'); newline != std::string_view::npos; newline = text.find('\n')) {
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    ++line_number;
    bool read = false;
    if (line.starts_with(kBegin)) {
      const std::string_view rest = line.substr(kBegin.size());
      // For "begin 7 {...}" the rest is "7 {...}" and the space is at 1, giving entry 7 and the
      // JSON from index 2 on. Without a space there are no documents, and the line counts as
      // unreadable.
      const std::size_t space = rest.find(' ');
      const auto entry = EntryNumber(rest.substr(0, space));
      auto documents = space == std::string_view::npos ? std::nullopt : DecodeDocuments(rest.substr(space + 1));
      if (entry && documents) {
        begun[*entry] = std::move(*documents);
        read = true;
      }
    } else if (line.starts_with(kEnd)) {
      if (const auto entry = EntryNumber(line.substr(kEnd.size()))) {
        // An end whose begin is not there erases nothing and still counts as read.
        begun.erase(*entry);
        read = true;
      }
    }
    // The count goes up for lines that were not read, warned about or not: with 25 of them, 10 are
    // named and the closing warning reports 15 more.
    if (!read && ++unreadable <= kMaxWarnedLines) {
      logger::Warn("Ignoring an unreadable line of the records journal",
                   {logger::String("file", path), logger::Int("line", static_cast<std::int64_t>(line_number))});
    }
  }
  if (unreadable > kMaxWarnedLines) {
    logger::Warn("Ignoring more unreadable lines of the records journal",
                 {logger::String("file", path), logger::Int("more", static_cast<std::int64_t>(unreadable - kMaxWarnedLines))});
  }
  std::vector<UnfinishedRecord> unfinished;
  for (auto& [entry, documents] : begun) unfinished.push_back(std::move(documents));
  return unfinished;
}

}  // namespace

Result<std::unique_ptr<RecordsInFlight>> RecordsInFlight::Open(const std::string& path) {
  // A missing journal is created empty, which gives no unfinished records. O_NOFOLLOW refuses a
  // symbolic link in the path's last part, and mode 0600 keeps a new file to its owner.
  fsutil::FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return Fail(FileError("open", path, errno));
  struct stat status{};
  if (::fstat(file.get(), &status) != 0) return Fail(FileError("read", path, errno));
  if (!S_ISREG(status.st_mode) || status.st_size > kMaxJournalBytes) {
    return Fail(errors::Error(fmt::format("read records journal {}: not a regular file of at most {} bytes", path,
                                          static_cast<long long>(kMaxJournalBytes))));
  }
  std::string text(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::pread(file.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(FileError("read", path, errno));
    // The file may have become shorter since fstat; the resize below then cuts off the zero bytes
    // that were never filled.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  std::vector<UnfinishedRecord> unfinished = UnfinishedIn(text, path);
  return std::unique_ptr<RecordsInFlight>(new RecordsInFlight(path, std::move(file), std::move(unfinished)));
}

Status RecordsInFlight::Restart() {
  // Since the file is open with O_APPEND, the next line lands at the new end, offset 0. If
  // emptying fails, the list of unfinished records is kept too.
  if (::ftruncate(file_.get(), 0) != 0) return Fail(FileError("empty", path_, errno));
  unfinished_.clear();
  return {};
}

Result<std::uint64_t> RecordsInFlight::Begin(std::span<const KeyedDocument> documents) {
  // Encoding happens before the lock is taken, so threads wait for each other only while numbering
  // and writing.
  const std::string keys = EncodeDocuments(documents);
  const std::lock_guard lock(mutex_);
  // The number is used up even if the write fails, so a later entry cannot share it.
  const std::uint64_t entry = next_entry_++;
  if (Status written = Append(fmt::format("{}{} {}\n", kBegin, entry, keys)); !written) return Fail(written.error());
  return entry;
}

Status RecordsInFlight::Finish(std::uint64_t entry) {
  const std::lock_guard lock(mutex_);
  return Append(fmt::format("{}{}\n", kEnd, entry));
}

// One write per line (O_APPEND), so lines of two threads never interleave.
Status RecordsInFlight::Append(const std::string& line) {
  // Both callers hold the mutex, so when a short write needs another round for the rest of the
  // line, no other thread's line can get in between.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = ::write(file_.get(), line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return Fail(FileError("write", path_, errno));
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

}  // namespace vx8importer
