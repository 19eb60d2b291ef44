#include "vx8importer/inventory/preview_ledger.h"

#include <string_view>

#include "logger/logger.h"

namespace vx8importer {
namespace {

// Where the document is and the bytes of the keys that identify it; empty
// for a document without identifying keys.
std::string KeyOf(const PreparedDocument& document) {
  if (document.filter == nullptr) return {};
  std::string key;
  key.reserve(document.database.size() + document.collection.size() + document.filter->len + 2);
  key.append(document.database).push_back('\0');
  key.append(document.collection).push_back('\0');
  key.append(reinterpret_cast<const char*>(bson_get_data(document.filter)), document.filter->len);
  return key;
}

}  // namespace

bool FindsEarlierWrite(const PreviewLedger& ledger, const PreparedRecord& record) {
  return ledger.Finds(record.Documents());
}

void NoteWrites(PreviewLedger& ledger, const PreparedRecord& record) { ledger.Note(record.Documents()); }

bool PreviewLedger::Finds(const std::vector<PreparedDocument>& documents) const {
  const std::lock_guard lock(mutex_);
  for (const PreparedDocument& document : documents) {
    if (document.write != DocumentWrite::kLookup) continue;
    if (const std::string key = KeyOf(document); !key.empty() && written_.contains(key)) return true;
  }
  return false;
}

void PreviewLedger::Note(const std::vector<PreparedDocument>& documents) {
  const std::lock_guard lock(mutex_);
  for (const PreparedDocument& document : documents) {
    if (document.write == DocumentWrite::kUpsert || full_) continue;
    std::string key = KeyOf(document);
    if (key.empty()) continue;
    if (bytes_ + key.size() > kMaxBytes) {
      full_ = true;
      logger::Warn("The dry run keeps no more of what earlier records would write: a record after this one that "
                   "meets an earlier record's device or group is predicted as imported");
      continue;
    }
    bytes_ += key.size();
    written_.insert(std::move(key));
  }
}

}  // namespace vx8importer
