/*
 * Deletes from the database the documents of each record that the journal lists as unfinished,
 * then restarts the journal.
 */
#include "vx8importer/run/unfinished_records.h"

#include <fmt/format.h>

#include "common/mongodb/collection_ops.h"
#include "logger/logger.h"

namespace vx8importer {

Status RemoveUnfinishedRecords(RecordsInFlight& journal, const mongodb::Client& mongo) {
  for (const UnfinishedRecord& record : journal.unfinished()) {
    logger::Info("Removing what an interrupted run left of a record, to import it again",
                 {logger::Int("documents", static_cast<std::int64_t>(record.size()))});
    for (const KeyedDocument& keyed : record) {
      const mongodb::CollectionHandle collection = mongo.Collection(keyed.database, keyed.collection);
      // A failure returns before Restart, so the journal still lists every record and the next run
      // repeats all the deletes. Repeating them does no harm: a filter that matches nothing
      // deletes nothing.
      if (Status deleted = mongodb::DeleteMany(collection.get(), *keyed.filter); !deleted) {
        return FailWrap(fmt::format("remove what an interrupted run left in {}.{}", keyed.database, keyed.collection),
                        deleted.error());
      }
    }
  }
  return journal.Restart();
}

}  // namespace vx8importer
