/*
 * Builds a benchmark's record mix, and checks what it left in the store, from a list of record
 * kinds repeated in order. The record's index modulo the pattern's length picks its kind, both
 * when the backup is written and when bare calls are prepared, so the two sides produce the same
 * sequence. The store check turns that rule round to work out how many records each kind had. The
 * cases themselves are function-local statics, handed out by pointer or reference.
 */
#include "inventory_case.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "common/document/bson.h"

namespace bench {
namespace {

// Dispatches each record to the bare calls of its kind.
class PatternBareCalls final : public BareCalls {
 public:
  // `by_slot` must be in pattern order, one entry per slot, or records would be built by another
  // kind's calls.
  explicit PatternBareCalls(std::vector<std::unique_ptr<BareCalls>> by_slot) : by_slot_(std::move(by_slot)) {}

  // The kind gets the record's full index, not its turn within the kind: with four slots, index 6
  // goes to slot 2 as 6. There must be at least one slot, since the size is the divisor.
  Result<std::unique_ptr<BareRecord>> Prepare(std::size_t index, unsigned fleet, std::string_view account) override {
    return by_slot_[index % by_slot_.size()]->Prepare(index, fleet, account);
  }

 private:
  std::vector<std::unique_ptr<BareCalls>> by_slot_;
};

}  // namespace

std::string InventoryCase::product_types() const {
  std::string types;
  for (const RecordKind* kind : pattern_) {
    if (!types.empty()) types += '+';
    types += kind->product_type;
  }
  return types;
}

std::string InventoryCase::Subject(std::size_t count, int latency_ms) const {
  return fmt::format("{} N={}, {} ms latency", name_, count, latency_ms);
}

Status InventoryCase::WriteBackup(const std::string& root, std::size_t count) const {
  const std::filesystem::path data = std::filesystem::path(root) / "data";
  std::error_code error;
  std::filesystem::create_directories(data, error);
  if (error) return Fail("create " + data.string() + ": " + error.message());
  const std::string path = (data / "instance.json").string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Stops at the first failed write instead of generating the remaining records.
  for (std::size_t index = 0; index < count && out; ++index) {
    out << pattern_[index % pattern_.size()]->backup_line(index) << '\n';
  }
  // Closing flushes the buffered tail, so a disk that fills up only then still shows in the check
  // below.
  out.close();
  if (!out) return Fail("write " + path + ": disk full or not writable");
  return {};
}

std::unique_ptr<BareCalls> InventoryCase::OpenBareCalls(const mongodb::Client& client) const {
  std::vector<std::unique_ptr<BareCalls>> by_slot;
  for (const RecordKind* kind : pattern_) by_slot.push_back(kind->open_bare_calls(client));
  return std::make_unique<PatternBareCalls>(std::move(by_slot));
}

Status InventoryCase::CheckStored(const mongodb::Client& client, std::size_t count, std::size_t fleets) const {
  const std::size_t slots = pattern_.size();
  for (std::size_t slot = 0; slot < slots; ++slot) {
    // Records of this slot: the full rounds, plus one if the last partial round reaches it. With
    // count 10, 4 slots and 2 fleets, slots 0 and 1 have (2 + 1) * 2 = 6 and slots 2 and 3 have 2
    // * 2 = 4.
    const std::size_t records = (count / slots + (slot < count % slots ? 1 : 0)) * fleets;
    for (const StoredCount& expected : pattern_[slot]->stored_counts) {
      Result<document::Bson> filter = document::FromExtendedJson(expected.filter);
      if (!filter) return FailWrap(fmt::format("filter of the {}", expected.what), filter.error());
      Result<std::int64_t> n = CountDocuments(client, expected.database, expected.collection, **filter);
      if (!n) return Fail(n.error());
      const std::int64_t wanted = expected.per_record * static_cast<std::int64_t>(records);
      // The match is exact, so leftovers of an earlier run fail it just as missing documents do.
      if (*n != wanted) return Fail(fmt::format("the store holds {} {}, expected {}", *n, expected.what, wanted));
    }
  }
  return {};
}

Result<std::vector<std::string>> InventoryCase::StoredDocuments(const mongodb::Client& client) const {
  // Kinds can share a collection (the platform's devices and services): each
  // is listed once, with every kind's masked keys.
  std::vector<StoredCollection> collections;
  for (const RecordKind* kind : pattern_) {
    for (const StoredCollection& c : kind->stored_collections) {
      auto same = std::ranges::find_if(collections, [&](const StoredCollection& listed) {
        return std::string_view(listed.database) == c.database && std::string_view(listed.name) == c.name;
      });
      if (same == collections.end()) {
        collections.push_back(c);
        continue;
      }
      for (const char* key : c.assigned_keys) {
        // Compares the text, as equal keys of two kinds may be different pointers.
        if (std::ranges::none_of(same->assigned_keys, [&](const char* k) { return std::string_view(k) == key; })) {
          same->assigned_keys.push_back(key);
        }
      }
    }
  }
  // Qualified because the member of the same name hides the free function.
  return bench::StoredDocuments(client, collections);
}

std::vector<const InventoryCase*> AllCases() {
  // Built on the first call and kept until the program ends, so the returned pointers stay valid.
  static const InventoryCase kCore("core", 0.85, {&CoreRecords()});
  static const InventoryCase kKiosk("kiosk", 0.9, {&QJ4Records()});
  static const InventoryCase kMixed("mixed", 0.95, {&QJ4Records(), &QJ5Records(), &CoreRecords(), &IcapRecords()});
  return {&kCore, &kKiosk, &kMixed};
}

const InventoryCase& LargeRecordsCase() {
  static const InventoryCase kLarge("large", 0.85, {&LargeCoreRecords()});
  return kLarge;
}

const InventoryCase* CaseNamed(std::string_view name) {
  for (const InventoryCase* c : AllCases()) {
    if (c->name() == name) return c;
  }
  // The large case is not in the list above, so its name is tried last.
  return name == LargeRecordsCase().name() ? &LargeRecordsCase() : nullptr;
}

}  // namespace bench
