#pragma once

// What an import left in the document store, in a form that two runs over
// the same backup compare equal in: identifiers that the store or the
// importer made and times that the importer stamped differ from run to run,
// and so may the order in which the store keeps documents. Identifiers that
// came from the backup or the seeded installation stay as they are, so that
// a record filed under another account or group shows.

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "errors/error.h"
#include "target_store.h"

namespace e2e {

// Documents by "<database>.<collection>".
using StoreDocuments = std::map<std::string, std::vector<nlohmann::json>>;

// The time the runs took place in: a time stored within it is one the
// importer stamped ("now"), never one of the backup.
struct RunTimes {
  std::chrono::system_clock::time_point from;
  std::chrono::system_clock::time_point to;
};

// Identifier texts that a run's documents hold as the run's sources gave
// them.
using KeptIdentifiers = std::set<std::string>;

// What a run's documents keep when the backup in `source_folder`
// (SampleSource) was imported into a fresh installation: every identifier
// text (24 hexadecimal digits, or in UUID form) of the JSON lines of
// jzt/data/*.json, and the installation's seeded accounts.
Result<KeptIdentifiers> KeptIdentifiersOf(const std::filesystem::path& source_folder);

// Every document of `databases`, canonicalised: the documents of each
// collection are put in the order of their text without the identifiers
// that change and stamped times; then each identifier (an ObjectId, or a
// text of 24 hexadecimal digits or in UUID form) not in `kept` becomes
// "id-N", N its order of first appearance, so that references between
// documents still show, and each time (a date, or whole milliseconds)
// within `stamped` becomes "stamped time".
Result<StoreDocuments> ReadStoreDocuments(TargetStore& store, const std::vector<std::string>& databases,
                                          const KeptIdentifiers& kept,
                                          const std::optional<RunTimes>& stamped = std::nullopt);

}  // namespace e2e
