#pragma once

// The documents one inventory record's import writes, compared with what the
// target holds. A document the import finds by keys it reads from the
// backup (an account and a device's or instance's own identifier) is found
// by them and compared on every key the import sets. Values the tool makes
// up itself (identifiers it assigns, policy UUIDs, licence identifiers,
// times of the run) come out different from one preparation to the next, so
// they are told apart by preparing the record twice; they are never compared
// as values but checked by their links: a document found only through such
// a value (a licence, a policy and its configurations) is found through the
// stored document that names it, or that it names, and compared on its other
// keys. A stored link that leads to a document other than the expected one
// is named as a difference of the key that holds the link. An identifier the
// store assigns (left null where the import first writes the document, such
// as a scanning instance's `licenseId`) must name one of the record's other
// stored documents by its `_id`.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/inventory/product_importer.h"
#include "vx8importer/verify/verification.h"
#include "vx8importer/verify/window_finds.h"

namespace vx8importer {

// The times, in ms since 1970, from the verification's start to the end of
// the second preparation: a time in it is one the preparation stamped.
struct RunWindow {
  std::int64_t first_ms = 0;
  std::int64_t last_ms = 0;
};

// What a verification learns of one record's documents before it reads the
// store: which values the tool made up, which identifiers the store gives,
// and how the documents link each other. Made without the store, so the
// reading thread makes it ahead; holds pointers into the documents it was
// made from, which must outlive it.
class PlannedRecord;

// The plan of the documents of two preparations of one record, `first` and
// `second` (the same documents in the same order, both made within `run`).
std::shared_ptr<PlannedRecord> PlanRecordDocuments(std::vector<PreparedDocument> first,
                                                   std::vector<PreparedDocument> second, const RunWindow& run);

// The documents of `planned` found by their own keys alone (a device, its
// platform record), which a window of records can read together; they point
// into `planned`.
std::vector<const PreparedDocument*> IdentifiedDocuments(const PlannedRecord& planned);

// Compares the documents `planned` with the target's, and counts each in
// `found`; once per plan. A document found by its own keys is taken from
// `window` when it settled it (window_finds.h), otherwise found on its own.
// Fails only when the store cannot be read.
Status CompareRecordDocuments(const mongodb::Client& mongo, PlannedRecord& planned, Verification& found,
                              const WindowFinds* window = nullptr);

// Both steps at once.
Status CompareRecordDocuments(const mongodb::Client& mongo, const std::vector<PreparedDocument>& first,
                              const std::vector<PreparedDocument>& second, const RunWindow& run,
                              Verification& found);

}  // namespace vx8importer
