/*
 * Reads whole databases and rewrites their documents so that two runs can be compared with plain
 * equality. Blanker walks a document and swaps changing identifiers and stamped times for fixed
 * text; Canonicalise uses it twice, first to find a stable order and then to number the
 * identifiers in that order. KeptIdentifiersOf supplies the identifiers that must survive, so it
 * is called before ReadStoreDocuments and given the same source folder that was imported.
 */
#include "store_documents.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <utility>

#include "seeded_accounts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool IsHex(std::string_view text) {
  // The cast is needed because isxdigit is undefined for negative char values.
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// An ObjectId as text, or a UUID.
bool IsIdentifierText(const std::string& text) {
  if (text.size() == 24) return IsHex(text);
  if (text.size() != 36) return false;
  for (std::size_t at : {8u, 13u, 18u, 23u}) {
    if (text[at] != '-') return false;
  }
  std::string digits = text;
  std::erase(digits, '-');
  return IsHex(digits);
}

// The milliseconds of a date or of a 64-bit integer, in canonical Extended JSON.
std::optional<std::int64_t> MillisecondsOf(const json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  // A date wraps its number, so {"$date": {"$numberLong": "1700000000000"}} takes one more call
  // and gives 1700000000000.
  if (auto date = value.find("$date"); date != value.end()) return MillisecondsOf(*date);
  if (auto number = value.find("$numberLong"); number != value.end() && number->is_string()) {
    return std::stoll(number->get<std::string>());
  }
  return std::nullopt;
}

// Rewrites one JSON value in place, depth first, leaving object keys alone. It holds `kept` by
// reference, so that set must outlive it.
class Blanker {
 public:
  using Replace = std::function<json(const std::string&)>;
  // Replaces every identifier not in `kept`.
  Blanker(const KeptIdentifiers& kept, const std::optional<RunTimes>& stamped, Replace identifier)
      : kept_(kept), identifier_(std::move(identifier)) {
    if (stamped) {
      using std::chrono::duration_cast, std::chrono::milliseconds;
      // Cutting to whole milliseconds matches the precision of stored dates: with a start of
      // 1000.7 ms, a time stamped at 1000.9 is stored as 1000 and still falls within the span.
      from_ = duration_cast<milliseconds>(stamped->from.time_since_epoch()).count();
      to_ = duration_cast<milliseconds>(stamped->to.time_since_epoch()).count();
    }
  }

  void operator()(json& value) const {
    // The whole {"$oid": ...} object is replaced, not just its text, so an ObjectId and the same
    // identifier stored as a string end up with the same name.
    if (value.is_object() && value.size() == 1 && value.contains("$oid")) {
      const std::string& id = value["$oid"].get_ref<const std::string&>();
      if (!kept_.contains(id)) value = identifier_(id);
      return;
    }
    if (const auto milliseconds = MillisecondsOf(value);
        milliseconds && *milliseconds >= from_ && *milliseconds <= to_) {
      value = "stamped time";
      return;
    }
    if (value.is_string() && IsIdentifierText(value.get_ref<const std::string&>())) {
      if (!kept_.contains(value.get_ref<const std::string&>())) value = identifier_(value.get<std::string>());
      return;
    }
    if (value.is_structured()) {
      for (json& item : value) (*this)(item);
    }
  }

 private:
  const KeptIdentifiers& kept_;
  Replace identifier_;
  // As 1 > 0, no time can satisfy both bounds until the constructor sets them.
  std::int64_t from_ = 1;  // an empty span without run times
  std::int64_t to_ = 0;
};

// Every identifier text within `value`.
void CollectIdentifiers(const json& value, KeptIdentifiers& found) {
  if (value.is_string() && IsIdentifierText(value.get_ref<const std::string&>())) {
    found.insert(value.get<std::string>());
  } else if (value.is_structured()) {
    for (const json& item : value) CollectIdentifiers(item, found);
  }
}

void Canonicalise(StoreDocuments& documents, const KeptIdentifiers& kept, const std::optional<RunTimes>& stamped) {
  // The sort key gives every changing identifier the same text "id". Numbering them already here
  // would make the key depend on the order the store returned.
  const Blanker without_identifiers(kept, stamped, [](const std::string&) { return json("id"); });
  for (auto& [collection, list] : documents) {
    std::vector<std::pair<std::string, json>> keyed;
    for (json& document : list) {
      json blank = document;
      without_identifiers(blank);
      keyed.emplace_back(blank.dump(), std::move(document));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.clear();
    for (auto& [key, document] : keyed) list.push_back(std::move(document));
  }
  std::map<std::string, std::string> numbers;
  const Blanker numbered(kept, stamped, [&](const std::string& id) {
    // The size is read before the insertion, and emplace leaves a known identifier alone: A, B, A
    // become id-0, id-1, id-0. The map is shared by all collections, so references across them
    // keep matching.
    return json(numbers.emplace(id, "id-" + std::to_string(numbers.size())).first->second);
  });
  for (auto& [collection, list] : documents) {
    for (json& document : list) numbered(document);
  }
}

}  // namespace

Result<KeptIdentifiers> KeptIdentifiersOf(const fs::path& source_folder) {
  const fs::path data = source_folder / "jzt/data";
  std::error_code error;
  KeptIdentifiers found = {kRootAccount, kOtherAccount};
  for (const auto& entry : fs::directory_iterator(data, error)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) return Fail("read " + entry.path().string());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      // Counts blank lines too, so that the message names the line as an editor shows it.
      ++number;
      if (line.empty()) continue;
      const json value = json::parse(line, nullptr, false);
      if (value.is_discarded()) {
        return Fail(entry.path().string() + ": line " + std::to_string(number) + " is not JSON");
      }
      CollectIdentifiers(value, found);
    }
    if (in.bad()) return Fail("read " + entry.path().string());
  }
  // A folder that can't be opened skips the loop and is reported here; unlike a missing request
  // folder, it is a failure.
  if (error) return Fail("list " + data.string() + ": " + error.message());
  return found;
}

Result<StoreDocuments> ReadStoreDocuments(TargetStore& store, const std::vector<std::string>& databases,
                                          const KeptIdentifiers& kept, const std::optional<RunTimes>& stamped) {
  StoreDocuments documents;
  for (const std::string& database : databases) {
    auto found = store.Database(database);
    if (!found) return Fail(found.error());
    for (auto& [collection, list] : *found) documents[database + "." + collection] = std::move(list);
  }
  // Runs once over all databases together, so that an identifier found in two of them gets one
  // number.
  Canonicalise(documents, kept, stamped);
  return documents;
}

}  // namespace e2e
