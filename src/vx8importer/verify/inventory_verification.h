#pragma once

// The inventory records of a verification: every line of "instance.json"
// and "group.json" is read as the import reads it (decoded and prepared
// ahead, record_read_ahead.h), prepared by the importer of its product type
// built for a verification, and every document its import writes is
// compared with the target's (document_links.h). A record the import could
// not write either (it cannot be read or converted) is counted apart and
// changes no outcome: the import refuses it too and logs why. Lines that
// are not records, and records of a type without an importer, are passed
// over as the import passes them over.
//
// Records are compared a window at a time (at most 32 records, and at most
// 1 MiB of the documents they hold, whichever comes first): the documents
// the window's records find by their own keys are read with one find per
// collection and filter shape (window_finds.h), and each record is then
// compared in file order as with finds of its own. What a record is found
// to hold never depends on the window, the workers or their timing. On
// workers, the windows queued or being compared hold at most 32 MiB of
// documents at once (a larger window goes alone).

#include <chrono>
#include <string>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/inventory/product_importer.h"
#include "vx8importer/run/instance_worker_crew.h"
#include "vx8importer/verify/verify_summary.h"

namespace vx8importer {

// Verifies the records of the inventory file at `path`, of `kind`, with
// `importers` (built for a verification), into `products`; `started` is when
// the verification began. A missing file has no records. Fails when the file
// cannot be read; a record whose documents cannot be read from the store is
// logged and counted as failed. The windows are compared on `workers`, each
// on its own connection, which stay for the next file; without workers, on
// this thread with `mongo`. The differences shown are the first in file order
// either way.
Status VerifyInventoryFile(const std::string& path, RecordKind kind, const ProductImporters& importers,
                           const mongodb::Client& mongo, InstanceWorkerCrew& workers,
                           std::chrono::system_clock::time_point started, ProductVerifications& products);

}  // namespace vx8importer
