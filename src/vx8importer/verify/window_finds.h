#pragma once

// The documents a window of records is found by, read with one find per
// collection and filter shape instead of one per record: the finds by
// identifying keys (a device, its platform record) of a few dozen records
// become one `{"$or": [filter, filter, ...]}` each, and every record's
// document is picked from what it returned, in memory, as its own find would
// have picked it: the first stored document, in the order the store returned
// them, that holds every key of its filter with the same value.
//
// What is settled here never differs from what the record's own find would
// give; what cannot be settled so is left to that find:
//   - only filters whose every key is a plain top-level name and every value a
//     text or an ObjectId are read together (a null, a number or an operator
//     is matched by the store's rules, not re-done here);
//   - a returned document whose value at a filter's key is an array or a
//     document leaves that filter to its own find (the store's rules for
//     arrays are its own);
//   - a returned document that none of the filters picks in memory shows that
//     the store matches otherwise (a collation that folds letter case): none
//     of that find's filters is settled;
//   - a find cut short (more documents than kReadDocuments) settles only the
//     filters whose document it read; a filter it found nothing for then is
//     not settled as missing;
//   - a document that would take the window's kept documents past
//     kKeptBytes is not kept: its filter is left to its own find.
// Two records with the same filter share one answer; a stored document that
// two filters pick is the answer of both.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/inventory/product_importer.h"

namespace vx8importer {

class WindowFinds {
 public:
  // At most this many documents are read by one find of a window.
  static constexpr std::size_t kReadDocuments = 256;
  // At most this many bytes of the documents found are kept for a window.
  static constexpr std::size_t kKeptBytes = 4 << 20;

  // Reads, with `mongo`, the documents `sought` (each with its collection and
  // filter, pointing into documents that outlive the call) are found by.
  // Filters read together are those of one collection with the same keys in
  // the same order, at least two different ones. Fails when the store cannot
  // be read; then nothing is settled and each record finds its own.
  static Result<WindowFinds> Read(const mongodb::Client& mongo, const std::vector<const PreparedDocument*>& sought);

  // What a find of `sought`'s filter in its collection gives, when this
  // window settled it: a document, or none for one that is missing; null
  // when the record must find it itself.
  const std::optional<document::Bson>* Settled(const PreparedDocument& sought) const;

  std::size_t settled_count() const { return settled_.size(); }

 private:
  std::unordered_map<std::string, std::optional<document::Bson>> settled_;
};

}  // namespace vx8importer
