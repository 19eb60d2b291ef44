/*
 * Answers many finds by identifying keys with one `$or` find per shape, then works out in memory
 * which returned document belongs to which filter. Read groups the filters by Shape, drops repeats
 * by Identity, lets Picks judge each document, and stores what is certain under the filter's
 * Identity. Settled looks it up by the same key, so the two must build it alike. No entry means
 * the record must search itself, while an entry without a document means it is missing.
 */
#include "vx8importer/verify/window_finds.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/mongodb/collection_ops.h"

namespace vx8importer {
namespace {

// Whether `filter` is one this window matches in memory: plain top-level
// keys, each with a text or an ObjectId.
bool ReadTogether(const bson_t& filter) {
  bson_iter_t it;
  if (!bson_iter_init(&it, &filter)) return false;
  // An empty filter is refused, as it would match every document of the collection.
  bool any = false;
  while (bson_iter_next(&it)) {
    const std::string_view key = bson_iter_key(&it);
    // A dotted key reaches into nested documents, while Picks looks up top-level names only.
    if (key.empty() || key.front() == '$' || key.find('.') != std::string_view::npos) return false;
    if (!BSON_ITER_HOLDS_UTF8(&it) && !BSON_ITER_HOLDS_OID(&it)) return false;
    any = true;
  }
  return any;
}

// The zero bytes keep the parts apart: without them "ab" + "c" and "a" + "bc" would be the same
// place.
std::string Place(const PreparedDocument& sought) {
  std::string place(sought.database);
  place += '\0';
  return place.append(sought.collection) += '\0';
}

// The filter's place and its key names: the filters of one find.
std::string Shape(const PreparedDocument& sought) {
  std::string shape = Place(sought);
  bson_iter_t it;
  // Key order counts, so {a, b} and {b, a} are two shapes. Value types do not: a text and an
  // ObjectId under the same key share a find.
  if (bson_iter_init(&it, sought.filter)) {
    while (bson_iter_next(&it)) shape.append(bson_iter_key(&it)) += '\0';
  }
  return shape;
}

// The filter's place and its bytes: one answer for every record with it.
std::string Identity(const PreparedDocument& sought) {
  return Place(sought).append(reinterpret_cast<const char*>(bson_get_data(sought.filter)), sought.filter->len);
}

enum class Match { kNo, kYes, kUndecided };

// Whether `filter`'s find picks `stored`, by equality of every key's text or
// ObjectId; undecided where the store's own rules would decide.
Match Picks(const bson_t& filter, const bson_t& stored) {
  bson_iter_t want;
  if (!bson_iter_init(&want, &filter)) return Match::kUndecided;
  Match match = Match::kYes;
  while (bson_iter_next(&want)) {
    bson_iter_t held;
    // A missing key rules the document out. That holds because ReadTogether lets no null through,
    // which the store would match to a missing key.
    if (!bson_iter_init_find(&held, &stored, bson_iter_key(&want))) return Match::kNo;
    if (BSON_ITER_HOLDS_ARRAY(&held) || BSON_ITER_HOLDS_DOCUMENT(&held)) {
      // The loop goes on, since a later key can still rule the document out: for {a: "x", b: "y"},
      // a stored {a: ["x"], b: "z"} ends as kNo.
      match = Match::kUndecided;
      continue;
    }
    if (bson_iter_type(&held) != bson_iter_type(&want)) return Match::kNo;
    if (BSON_ITER_HOLDS_OID(&want)) {
      if (!bson_oid_equal(bson_iter_oid(&want), bson_iter_oid(&held))) return Match::kNo;
      continue;
    }
    std::uint32_t want_length = 0;
    std::uint32_t held_length = 0;
    const char* want_text = bson_iter_utf8(&want, &want_length);
    const char* held_text = bson_iter_utf8(&held, &held_length);
    if (std::string_view(want_text, want_length) != std::string_view(held_text, held_length)) return Match::kNo;
  }
  return match;
}

// The filters of one find, each with what it found so far.
struct Sought {
  // At most one of `found` and `undecided` is ever set; whichever comes first stays.
  const bson_t* filter;
  std::string identity;
  std::optional<document::Bson> found;
  bool undecided = false;
};

}  // namespace

Result<WindowFinds> WindowFinds::Read(const mongodb::Client& mongo,
                                      const std::vector<const PreparedDocument*>& sought) {
  // Per shape, in first-seen order, its distinct filters.
  std::vector<std::pair<const PreparedDocument*, std::vector<Sought>>> finds;
  // Maps to a position in `finds`, which stays valid when the vector grows. Shapes A, B, A give
  // positions 0, 1, 0.
  std::unordered_map<std::string, std::size_t> find_of_shape;
  std::unordered_set<std::string> seen;
  for (const PreparedDocument* next : sought) {
    if (next->filter == nullptr || !ReadTogether(*next->filter)) continue;
    std::string identity = Identity(*next);
    if (!seen.insert(identity).second) continue;
    auto [at, added] = find_of_shape.emplace(Shape(*next), finds.size());
    if (added) finds.emplace_back(next, std::vector<Sought>());
    finds[at->second].second.push_back({next->filter, std::move(identity), std::nullopt, false});
  }

  WindowFinds window;
  std::size_t kept_bytes = 0;
  for (auto& find : finds) {
    const PreparedDocument& where = *find.first;
    std::vector<Sought>& filters = find.second;
    // A lone filter gains nothing from being read here, so it is left to its own find.
    if (filters.size() < 2) continue;
    document::Bson either = document::NewBson();
    bson_t branches;
    bson_append_array_begin(either.get(), "$or", 3, &branches);
    for (std::size_t i = 0; i < filters.size(); ++i) {
      const std::string index = std::to_string(i);
      bson_append_document(&branches, index.c_str(), static_cast<int>(index.size()), filters[i].filter);
    }
    bson_append_array_end(either.get(), &branches);

    bool store_matches_otherwise = false;
    const mongodb::CollectionHandle collection =
        mongo.Collection(std::string(where.database), std::string(where.collection));
    Result<std::uint64_t> read =
        mongodb::VisitDocuments(collection.get(), *either, kReadDocuments, [&](const bson_t& stored) {
          bool picked = false;
          for (Sought& filter : filters) {
            const Match match = Picks(*filter.filter, stored);
            // Noted before the skip below, so that a further document for an answered filter still
            // counts as explained and does not set store_matches_otherwise.
            picked = picked || match != Match::kNo;
            if (filter.found || filter.undecided || match == Match::kNo) continue;
            if (match == Match::kUndecided) {
              // This document came before any sure match, so the filter's own find might return it
              // first.
              filter.undecided = true;
            } else if (kept_bytes + stored.len > kKeptBytes) {
              // The limit is shared by all finds of the window. With 4,000,000 bytes kept, a
              // document of 300,000 would pass 4,194,304 and is left out; a smaller one can still
              // be kept.
              filter.undecided = true;
            } else {
              kept_bytes += stored.len;
              filter.found.emplace(bson_copy(&stored));
            }
          }
          store_matches_otherwise = store_matches_otherwise || !picked;
        });
    if (!read) return Fail(read.error());
    if (store_matches_otherwise) continue;
    // Reading exactly 256 counts as cut short too, as there may have been more.
    const bool cut_short = *read >= kReadDocuments;
    for (Sought& filter : filters) {
      // Say A was found, B was not and C is undecided. After 10 documents A is settled and B is
      // settled as missing; after 256 only A is. C is left out both times.
      if (filter.undecided || (!filter.found && cut_short)) continue;
      window.settled_.emplace(std::move(filter.identity), std::move(filter.found));
    }
  }
  return window;
}

const std::optional<document::Bson>* WindowFinds::Settled(const PreparedDocument& sought) const {
  // The pointer returned leads into settled_, so it must not outlive this window.
  if (sought.filter == nullptr) return nullptr;
  const auto found = settled_.find(Identity(sought));
  return found == settled_.end() ? nullptr : &found->second;
}

}  // namespace vx8importer
