#include "vx8importer/inventory/preview_ledger.h"

#include "logger/logger.h"

namespace vx8importer {

bool FindsEarlierWrite(const PreviewLedger& ledger, const PreparedRecord& record) {
  return ledger.Finds(record.Documents());
}

void NoteWrites(PreviewLedger& ledger, const PreparedRecord& record) { ledger.Note(record.Documents()); }

bool PreviewLedger::Finds(const std::vector<PreparedDocument>& documents) const {
  const std::lock_guard lock(mutex_);
  for (const PreparedDocument& document : documents) {
    if (document.write != DocumentWrite::kLookup) continue;
    if (const std::string key = DocumentKey(document); !key.empty() && written_.contains(key)) return true;
  }
  return false;
}

void PreviewLedger::Note(const std::vector<PreparedDocument>& documents) {
  const std::lock_guard lock(mutex_);
  for (const PreparedDocument& document : documents) {
    if (document.write == DocumentWrite::kUpsert || full_) continue;
    std::string key = DocumentKey(document);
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
