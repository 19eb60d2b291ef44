#pragma once

// The journal of the records in flight: what a run that died part-way
// through a record left behind, for the next run to remove.
//
// A kiosk record is written in several steps (a device's settings, the
// device, its licence, its platform device; a group's policy and its
// configurations, the group, its platform group); a run that ends between
// them leaves a device that a second run skips as present, or a group it
// refuses, without the steps after it.
// So before a record's first write the importer notes, in one line of this
// journal, every stored document the record may leave and the keys that
// identify each (an account and an identifier, never a record's content),
// and after its last write notes it finished. The next run, before its
// inventory, deletes by those keys what every unfinished record left, so
// those records import afresh; a record finished keeps today's second-run
// behaviour.
//
// The file lives beside the run lock, so only the run that holds the lock
// reads or writes it. Lines are appended with one write each ("begin <n>
// <keys>" and "end <n>"), without fsync: what a run that is killed, runs
// out of memory or loses its database wrote is in the kernel's hands and
// survives it. A power cut may lose the last lines; a lost "end" only makes
// the next run import that record afresh, a lost "begin" leaves that record
// as before this journal existed. A last line without its newline is such a
// torn line and is ignored; so is a line this run cannot read (with a
// warning naming its line number).
//
// Keys are kept by account, so the entries of another installation (whose
// root account is another) match nothing here.
//
// Thread contract: Begin and Finish may be called from any thread at once
// (the instance workers share one journal); Open, unfinished and Restart
// only before the records' import starts.

#include <bson/bson.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/document/bson.h"
#include "commons/fsutil/file_descriptor.h"
#include "errors/error.h"

namespace vx8importer {

// A stored document by where it is and the keys that identify it.
struct KeyedDocument {
  std::string database;
  std::string collection;
  document::Bson filter;
};

// A record the journal found begun and not finished: what it may have left.
using UnfinishedRecord = std::vector<KeyedDocument>;

class RecordsInFlight {
 public:
  // Opens (creating it, mode 0600, never through a symbolic link) the
  // journal at `path` and reads the records the last run left unfinished.
  // Failures name the file.
  static Result<std::unique_ptr<RecordsInFlight>> Open(const std::string& path);

  const std::vector<UnfinishedRecord>& unfinished() const { return unfinished_; }

  // Empties the journal once what the unfinished records left is removed.
  Status Restart();

  // Notes a record about to be written, by the documents it may leave; the
  // number to Finish it with.
  Result<std::uint64_t> Begin(std::span<const KeyedDocument> documents);
  // Notes that the record Begin numbered `entry` was written completely.
  Status Finish(std::uint64_t entry);

 private:
  RecordsInFlight(std::string path, fsutil::FileDescriptor file, std::vector<UnfinishedRecord> unfinished)
      : path_(std::move(path)), file_(std::move(file)), unfinished_(std::move(unfinished)) {}
  Status Append(const std::string& line);

  std::string path_;
  fsutil::FileDescriptor file_;
  std::vector<UnfinishedRecord> unfinished_;
  std::mutex mutex_;  // guards next_entry_ and the appends
  std::uint64_t next_entry_ = 1;
};

}  // namespace vx8importer
