#pragma once

// What the products importer hands records and folders to: one product's
// importer (`ProductImporter`), a set of them by product type, and the set
// that one worker of the instance stream uses.
//
// A record is imported in two phases. `Prepare` reads the record, converts it
// and builds every document its import sends; it needs neither the store nor
// the log, so the products importer runs it on its reading thread, ahead of
// the record's turn (record_read_ahead.h), while earlier records wait on the
// store. `Import` then only sends what was prepared: first the reads that
// decide whether the record is imported at all (the existence checks), then,
// when the importer was built for an import (not for a preview or a
// verification), the writes.
// A preview is thus the first phase and the checks; an import, both phases.
//
// What was prepared lists every stored document the import reaches
// (`PreparedDocument`: where it is, the keys that identify it, and what is
// written there), so it can be compared with what a store holds, or used to
// tell which records reach the same documents.

#include <bson/bson.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "vx8importer/inventory/import_outcome.h"
#include "vx8importer/inventory/import_tally.h"
#include "vx8importer/inventory/inventory_record.h"
#include "vx8importer/inventory/progress_meter.h"
#include "vx8importer/pass.h"

namespace vx8importer {

class PreviewLedger;
class PreparedRecord;

// PreviewLedger::Finds and Note of the record's documents.
bool FindsEarlierWrite(const PreviewLedger& ledger, const PreparedRecord& record);
void NoteWrites(PreviewLedger& ledger, const PreparedRecord& record);

// What an import does with one stored document.
enum class DocumentWrite {
  kLookup,  // only looks for it: whether it is there decides the record's outcome
  kInsert,  // inserts `document` as a new document; the store gives it its `_id`
  kUpsert,  // writes the update `document` ({"$set": ...}) into the document `filter` picks, inserting one if none
};

// One stored document a record's import reaches. The documents are views into
// the prepared record that lists them, valid while it lives.
struct PreparedDocument {
  std::string_view database;
  std::string_view collection;
  DocumentWrite write = DocumentWrite::kLookup;
  // The keys that identify the stored document: its account and its own
  // identifier, as the import looks for or updates it. Null for a document
  // only ever inserted and never looked up (a kiosk licence or policy), which
  // its own fields identify.
  const bson_t* filter = nullptr;
  // What is written there; null for a lookup.
  const bson_t* document = nullptr;
};

// Where `document` is and the bytes of the keys that identify it, as one
// text that two reaches of the same stored document share and no other
// shares (database and collection names hold no NUL); empty for a document
// without identifying keys (`filter` null).
std::string DocumentKey(const PreparedDocument& document);

// What `Prepare` made of one record; each importer knows its own form.
class PreparedRecord {
 public:
  virtual ~PreparedRecord() = default;

  // Every stored document the import reaches, in the order it first reaches
  // them. A record that could not be read or converted reaches none (its
  // import fails before any store call); a document that could not be built
  // is left out, as its step fails before sending. A document whose content
  // depends on the store's answers (the licence identifier the store gives a
  // scanning instance's licence) is listed with what is known ahead.
  virtual std::vector<PreparedDocument> Documents() const = 0;

 private:
  template <typename Prepared>
  friend class TwoPhaseImporter;
  // The kind of importer that made it; Import takes only its own kind's.
  const void* made_by_ = nullptr;
};

// Prepared by an importer of another kind than the one it was handed to.
inline const errors::Error ErrPreparedElsewhere("record prepared by an importer of another kind");

// One product's importer: its records, in two phases, and its vpack folder.
// Each says what it did (import_outcome.h); failures stay errors.
class ProductImporter {
 public:
  virtual ~ProductImporter() = default;

  // The first phase of one record of `kind` ("instance.json" or
  // "group.json"). It runs beside the importer's other calls, on another
  // thread, so it may only read what the importer was built with. Never
  // fails: what could not be read, converted or built is kept in what it
  // makes and fails the record at its turn, as it would have then.
  virtual std::shared_ptr<PreparedRecord> Prepare(RecordKind kind, const InventoryRecord& record) const = 0;
  // The second phase, of what Prepare made (by this importer or another of
  // the same kind): the store calls, in order, and what came of the record.
  virtual Result<RecordOutcome> Import(PreparedRecord& prepared) = 0;
  // The product's subfolder of the vpack folder, by its path as found on
  // disk; the bytes done go to `progress`.
  virtual Result<VpackOutcome> ImportVpack(const std::string& folder, ProgressMeter& progress) = 0;
  // In a preview, what the records before this importer's next one would
  // have written (preview_ledger.h); importers that do not preview, or whose
  // records never meet one another, ignore it.
  virtual void UsePreviewLedger(std::shared_ptr<PreviewLedger> ledger) { (void)ledger; }
};

// A product importer whose prepared records are `Prepared` (a PreparedRecord).
// It splits the second phase in two: `Check`, the reads before any write,
// which says whether the record would be imported, skipped or refused; and
// `Send`, the writes of a record that passed, which a preview leaves out.
template <typename Prepared>
class TwoPhaseImporter : public ProductImporter {
 public:
  explicit TwoPhaseImporter(Pass pass) : pass_(pass) {}

  std::shared_ptr<PreparedRecord> Prepare(RecordKind kind, const InventoryRecord& record) const final {
    auto prepared = std::make_shared<Prepared>(PrepareRecord(kind, record));
    prepared->made_by_ = &kKind;
    return prepared;
  }

  Result<RecordOutcome> Import(PreparedRecord& prepared) final {
    if (prepared.made_by_ != &kKind) return Fail(ErrPreparedElsewhere);
    Prepared& mine = static_cast<Prepared&>(prepared);
    Result<RecordOutcome> checked = Check(mine);
    if (!checked || *checked != RecordOutcome::kImported) return checked;
    if (pass_ == Pass::kImport) return Send(mine);
    // The store does not hold what earlier records of the preview would have
    // written; the ledger does.
    if (ledger_ && FindsEarlierWrite(*ledger_, mine)) return AlreadyWritten(mine);
    Result<RecordOutcome> previewed = Preview(mine);
    if (previewed && *previewed == RecordOutcome::kImported && ledger_) NoteWrites(*ledger_, mine);
    return previewed;
  }

  void UsePreviewLedger(std::shared_ptr<PreviewLedger> ledger) final { ledger_ = std::move(ledger); }

 protected:
  Pass pass() const { return pass_; }

  // In a preview, what a record that Check passed comes to when an earlier
  // record would have written a document its lookup finds: what Check gives
  // for a record already stored. Records whose writes are upserts are
  // imported again, in place.
  virtual Result<RecordOutcome> AlreadyWritten(const Prepared& prepared) const {
    (void)prepared;
    return RecordOutcome::kImported;
  }
  // In a preview, in place of Send: the failure Send would meet in what was
  // prepared (a document that could not be built), found without a store.
  virtual Result<RecordOutcome> Preview(const Prepared& prepared) const {
    (void)prepared;
    return RecordOutcome::kImported;
  }

  // The first phase: touches only what the importer was built with.
  virtual Prepared PrepareRecord(RecordKind kind, const InventoryRecord& record) const = 0;
  // The reads, and the log lines, before the record's first write;
  // kImported when the writes are to follow. Writes nothing.
  virtual Result<RecordOutcome> Check(const Prepared& prepared) const = 0;
  // The writes of a record Check passed.
  virtual Result<RecordOutcome> Send(Prepared& prepared) = 0;

 private:
  // Its address names the kind. Not const, so no two kinds' can be merged.
  static inline char kKind = 0;
  Pass pass_;
  std::shared_ptr<PreviewLedger> ledger_;
};

// Importers by product type; types match exactly, letter case included.
using ProductImporters = std::map<std::string, std::unique_ptr<ProductImporter>, std::less<>>;

// The importers one worker uses on its own thread, and what they are built
// on (the worker's own database connection), which outlives them.
struct WorkerImporters {
  std::shared_ptr<const void> base;
  ProductImporters importers;
};

// Builds one worker's importers; called once per worker, on the thread that
// feeds the workers, before the first record. Fails when it has nothing to
// build them on (a call beyond the workers it was made for).
using WorkerImportersFactory = std::function<Result<WorkerImporters>()>;

// The importer of the record's text `productType`, when `importers` has one.
ProductImporter* ImporterOf(const ProductImporters& importers, const InventoryRecord& record);

// Imports `prepared`, made from `record` by an importer of its kind, with
// the importer of the record's `productType` in `importers` (which prepares
// it first when nothing was prepared ahead), and counts what came of it in
// `tally` as a record of `kind`. A type without an importer is skipped with
// an info line, not an error; a record without a text `productType` fails.
Result<RecordOutcome> ImportPrepared(const ProductImporters& importers, ImportTally& tally,
                                     const InventoryRecord& record, PreparedRecord* prepared, RecordKind kind);

// The error line of the record at `line` of the file of `kind` that failed
// (failed_records.h), and the record listed among the failures in `tally`.
void ReportFailedRecord(ImportTally& tally, RecordKind kind, std::uint64_t line, const InventoryRecord& record,
                        const errors::Error& failure);

}  // namespace vx8importer
