#pragma once

// What the next run does with the records a run that died left unfinished
// (records_in_flight.h): before its inventory, it deletes by their keys the
// documents each may have left, so each imports afresh as in one clean run.

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/inventory/records_in_flight.h"

namespace vx8importer {

// Deletes what every unfinished record of `journal` left, with one info line
// per record, then empties the journal. A delete that fails keeps the
// journal as it is, for the run after, and fails naming the collection.
Status RemoveUnfinishedRecords(RecordsInFlight& journal, const mongodb::Client& mongo);

}  // namespace vx8importer
