#include "vx8importer/verify/document_links.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/document/bson.h"
#include "common/document/bson_comparison.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/stored_comparison.h"

namespace vx8importer {
namespace {

// What the import writes into a document: a `$set`'s keys, or a whole document.
const bson_t* Written(const PreparedDocument& prepared, bson_t& set_holder) {
  if (prepared.write != DocumentWrite::kUpsert) return prepared.document;
  return mongodb::SetKeys(*prepared.document, set_holder) ? &set_holder : nullptr;
}

bool Below(std::string_view path, std::string_view prefix) {
  return path == prefix || (path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '.');
}

// One written document with what the verification learns about it.
struct Planned {
  const PreparedDocument* prepared = nullptr;
  bson_t set_holder = BSON_INITIALIZER;
  const bson_t* written = nullptr;
  std::vector<std::string> generated;  // paths whose values the tool makes up
  std::vector<std::string> assigned;   // identifiers the store gives, null when first written
  bool identified = false;             // found by its filter alone
  std::optional<document::Bson> stored;
  std::string linked_as;  // the link it was found through, "key=value"
  bool one_of_many = false;  // the record writes others to the same collection
  bool counted = false;

  bool IsGenerated(std::string_view path) const {
    for (const std::string& made_up : generated) {
      if (Below(path, made_up)) return true;
    }
    for (const std::string& given : assigned) {
      if (Below(path, given)) return true;
    }
    return false;
  }
  std::string Identity() const {
    if (prepared->filter != nullptr) return document::FilterText(*prepared->filter);
    return linked_as.empty() ? std::string("(linked)") : linked_as;
  }
};

// The value at `path` of `doc`, if any.
std::optional<bson_iter_t> ValueAt(const bson_t& doc, const std::string& path) {
  bson_iter_t root;
  bson_iter_t found;
  if (!bson_iter_init(&root, &doc) || !bson_iter_find_descendant(&root, path.c_str(), &found)) return std::nullopt;
  return found;
}

bool SameValue(const bson_iter_t& a, const bson_iter_t& b) {
  // Texts and identifiers, what links are made of, without building anything.
  if (BSON_ITER_HOLDS_UTF8(&a) || BSON_ITER_HOLDS_UTF8(&b)) {
    if (!BSON_ITER_HOLDS_UTF8(&a) || !BSON_ITER_HOLDS_UTF8(&b)) return false;
    std::uint32_t la = 0;
    std::uint32_t lb = 0;
    const char* sa = bson_iter_utf8(&a, &la);
    const char* sb = bson_iter_utf8(&b, &lb);
    return std::string_view(sa, la) == std::string_view(sb, lb);
  }
  if (BSON_ITER_HOLDS_OID(&a) || BSON_ITER_HOLDS_OID(&b)) {
    return BSON_ITER_HOLDS_OID(&a) && BSON_ITER_HOLDS_OID(&b) && bson_oid_equal(bson_iter_oid(&a), bson_iter_oid(&b));
  }
  bson_t da = BSON_INITIALIZER;
  bson_t db = BSON_INITIALIZER;
  bson_append_iter(&da, "v", 1, &a);
  bson_append_iter(&db, "v", 1, &b);
  const bool same = document::DifferingKeys(da, db).empty();
  bson_destroy(&da);
  bson_destroy(&db);
  return same;
}

// An identifier held as its text on one side and as an ObjectId on the other.
bool SameHex(const bson_iter_t& a, const bson_iter_t& b) {
  const bson_iter_t* text = BSON_ITER_HOLDS_UTF8(&a) ? &a : BSON_ITER_HOLDS_UTF8(&b) ? &b : nullptr;
  const bson_iter_t* oid = BSON_ITER_HOLDS_OID(&a) ? &a : BSON_ITER_HOLDS_OID(&b) ? &b : nullptr;
  if (text == nullptr || oid == nullptr) return false;
  char hex[25];
  bson_oid_to_string(bson_iter_oid(oid), hex);
  return std::string_view(bson_iter_utf8(text, nullptr)) == hex;
}

// Calls `visit` with each top-level value of what `sought` writes that
// tells it from documents linked the same way (the configurations of one
// policy): texts, numbers and booleans the tool did not make up.
template <typename Visit>
void ForEachContentValue(const Planned& sought, const Visit& visit) {
  bson_iter_t it;
  if (!bson_iter_init(&it, sought.written)) return;
  while (bson_iter_next(&it)) {
    const bool scalar = BSON_ITER_HOLDS_UTF8(&it) || BSON_ITER_HOLDS_INT32(&it) || BSON_ITER_HOLDS_INT64(&it) ||
                        BSON_ITER_HOLDS_BOOL(&it) || BSON_ITER_HOLDS_DOUBLE(&it);
    if (scalar && !sought.IsGenerated(bson_iter_key(&it))) visit(it);
  }
}

void AppendContentKeys(bson_t* filter, const Planned& sought) {
  ForEachContentValue(sought, [&](const bson_iter_t& value) { bson_append_iter(filter, nullptr, 0, &value); });
}

// Whether `stored` holds `value` under the same top-level key.
bool HoldsValue(const bson_t& stored, const bson_iter_t& value) {
  bson_iter_t at;
  return bson_iter_init_find(&at, &stored, bson_iter_key(&value)) && SameValue(value, at);
}

// Whether `stored` holds every content value of `sought`: what a find on
// them picks.
bool HoldsContent(const Planned& sought, const bson_t& stored) {
  bool holds = true;
  ForEachContentValue(sought, [&](const bson_iter_t& value) { holds = holds && HoldsValue(stored, value); });
  return holds;
}

Result<std::optional<document::Bson>> FindWith(const mongodb::Client& mongo, const Planned& sought,
                                               const bson_t& filter) {
  const mongodb::CollectionHandle collection =
      mongo.Collection(std::string(sought.prepared->database), std::string(sought.prepared->collection));
  return mongodb::FindOneDocument(collection.get(), filter);
}

// The stored document `sought`, linked to no document found, is, by its
// content keys alone; none when it has none.
Result<std::optional<document::Bson>> FindByContent(const mongodb::Client& mongo, const Planned& sought) {
  document::Bson filter = document::NewBson();
  AppendContentKeys(filter.get(), sought);
  if (bson_count_keys(filter.get()) == 0) return std::optional<document::Bson>();
  return FindWith(mongo, sought, *filter);
}

std::vector<std::string> Differing(const Planned& planned, const bson_t& stored) {
  std::vector<std::string> differing;
  for (std::string& key : document::DifferingKeys(*planned.written, stored)) {
    if (!planned.IsGenerated(key)) differing.push_back(std::move(key));
  }
  return differing;
}

void CountFound(Planned& planned, Verification& found) {
  planned.counted = true;
  if (!planned.stored) {
    found.CountDifference({std::string(planned.prepared->collection), planned.Identity(), {}});
    return;
  }
  std::vector<std::string> differing = Differing(planned, **planned.stored);
  if (differing.empty()) {
    found.CountVerified();
  } else {
    found.CountDifference({std::string(planned.prepared->collection), planned.Identity(), std::move(differing)});
  }
}

// Calls `visit` with the path and value of every leaf of `doc` (a value
// that is neither a document nor an array), depth first.
void ForEachLeaf(const bson_t& doc, const std::string& prefix,
                 const std::function<void(const std::string& path, const bson_iter_t& value)>& visit) {
  bson_iter_t it;
  if (!bson_iter_init(&it, &doc)) return;
  while (bson_iter_next(&it)) {
    const std::string path = prefix.empty() ? bson_iter_key(&it) : prefix + "." + bson_iter_key(&it);
    if (!BSON_ITER_HOLDS_DOCUMENT(&it) && !BSON_ITER_HOLDS_ARRAY(&it)) {
      visit(path, it);
      continue;
    }
    std::uint32_t length = 0;
    const std::uint8_t* data = nullptr;
    if (BSON_ITER_HOLDS_DOCUMENT(&it)) {
      bson_iter_document(&it, &length, &data);
    } else {
      bson_iter_array(&it, &length, &data);
    }
    bson_t child;
    if (bson_init_static(&child, data, length)) ForEachLeaf(child, path, visit);
  }
}

// Adds to `out` the paths of `doc` (to its leaves) holding a time within
// `run`, as a date-time or as ms since 1970: a time this verification's own
// preparation stamped, which two preparations within one millisecond would
// agree on.
void AddRunTimePaths(const bson_t& doc, const RunWindow& run, std::vector<std::string>& out) {
  ForEachLeaf(doc, "", [&](const std::string& path, const bson_iter_t& leaf) {
    std::int64_t ms = 0;
    if (BSON_ITER_HOLDS_DATE_TIME(&leaf)) {
      ms = bson_iter_date_time(&leaf);
    } else if (BSON_ITER_HOLDS_INT64(&leaf)) {
      ms = bson_iter_int64(&leaf);
    } else {
      return;
    }
    if (ms >= run.first_ms && ms <= run.last_ms) out.push_back(path);
  });
}

bool NamesAnIdentifier(std::string_view key) {
  return key == "_id" || key.ends_with("Id") || key.ends_with("ID") || key.ends_with("_id");
}

// The top-level keys of `written` that name an identifier and are null: the
// store gives them their value.
std::vector<std::string> AssignedKeys(const bson_t& written) {
  std::vector<std::string> keys;
  bson_iter_t it;
  if (!bson_iter_init(&it, &written)) return keys;
  while (bson_iter_next(&it)) {
    if (BSON_ITER_HOLDS_NULL(&it) && NamesAnIdentifier(bson_iter_key(&it))) keys.emplace_back(bson_iter_key(&it));
  }
  return keys;
}

// Each identifier the store gave a document other than its own `_id` must be
// the `_id` of another of the record's stored documents.
void CheckAssigned(const std::vector<Planned>& planned, Verification& found) {
  for (const Planned& holder : planned) {
    if (!holder.stored) continue;
    for (const std::string& key : holder.assigned) {
      if (key == "_id") continue;
      const std::optional<bson_iter_t> held = ValueAt(**holder.stored, key);
      if (!held || BSON_ITER_HOLDS_NULL(&*held)) continue;
      bool named = false;
      for (const Planned& other : planned) {
        if (&other == &holder || !other.stored) continue;
        const std::optional<bson_iter_t> id = ValueAt(**other.stored, "_id");
        named = named || (id && (SameValue(*held, *id) || SameHex(*held, *id)));
      }
      if (!named) {
        found.CountDifference({std::string(holder.prepared->collection), holder.Identity(), {key}});
      }
    }
  }
}

// A link between two written documents: `from` holds, at `path`, the value
// `to` has under its own generated key `key`, and `to` can be found only
// through such links. Two documents found by their own keys that hold the
// same made-up value (a device and its platform record, both naming a
// licence) do not link each other: each links what they both name.
struct Link {
  Planned* from;
  std::string path;
  Planned* to;
  std::string key;
};

// A value a link can be made of, as a key for looking it up: a text or an
// ObjectId, what identifiers are (a made-up time or number names nothing).
std::optional<std::string> LinkValueKey(const bson_iter_t& value) {
  std::string key(1, static_cast<char>(bson_iter_type(&value)));
  if (BSON_ITER_HOLDS_UTF8(&value)) {
    std::uint32_t length = 0;
    const char* text = bson_iter_utf8(&value, &length);
    return key.append(text, length);
  }
  if (BSON_ITER_HOLDS_OID(&value)) {
    return key.append(reinterpret_cast<const char*>(bson_iter_oid(&value)->bytes), sizeof(bson_oid_t));
  }
  return std::nullopt;
}

std::vector<Link> LinksOf(std::vector<Planned>& planned) {
  // Every made-up value of every document, with the documents and paths that
  // hold it, in document and path order.
  struct Holder {
    Planned* from;
    std::string path;
  };
  std::unordered_map<std::string, std::vector<Holder>> holders;
  for (Planned& from : planned) {
    ForEachLeaf(*from.written, "", [&](const std::string& path, const bson_iter_t& leaf) {
      if (!from.IsGenerated(path)) return;
      if (std::optional<std::string> value = LinkValueKey(leaf)) holders[*value].push_back({&from, path});
    });
  }
  std::vector<Link> links;
  for (Planned& to : planned) {
    if (to.identified) continue;
    for (const std::string& key : to.generated) {
      const std::optional<bson_iter_t> value = ValueAt(*to.written, key);
      const std::optional<std::string> value_key = value ? LinkValueKey(*value) : std::nullopt;
      if (!value_key) continue;
      const auto held = holders.find(*value_key);
      if (held == holders.end()) continue;
      for (const Holder& holder : held->second) {
        if (holder.from != &to) links.push_back({holder.from, holder.path, &to, key});
      }
    }
  }
  return links;
}

// Documents of one collection looked for with one find: `filter` picks the
// stored candidates (those holding one link's value, or the content the
// documents share), and each sought document is the first candidate that
// holds its own content. A document one of several linked the same way (the
// configurations of one policy) is missing when its content is not found; one
// found through a link, alone of its collection in the record, is otherwise
// the first candidate (then compared, it names what differs).
struct Search {
  const PreparedDocument* where = nullptr;
  document::Bson filter;
  bool through_link = false;
  std::vector<Planned*> sought;
};

// Candidates read for one search. A filter that picks more is not selective,
// and the documents it did not settle are each looked for on their own.
constexpr std::uint64_t kCandidatesPerSearch = 128;

bool SameSearch(const Search& search, const Planned& sought, const bson_t& filter) {
  return search.where->database == sought.prepared->database &&
         search.where->collection == sought.prepared->collection && search.filter->len == filter.len &&
         std::memcmp(bson_get_data(search.filter.get()), bson_get_data(&filter), filter.len) == 0;
}

// Adds `sought` to the search of `filter` among `searches`, or to a new one.
void Seek(std::vector<Search>& searches, Planned& sought, document::Bson filter, bool through_link) {
  for (Search& search : searches) {
    if (search.through_link == through_link && SameSearch(search, sought, *filter)) {
      search.sought.push_back(&sought);
      return;
    }
  }
  searches.push_back({sought.prepared, std::move(filter), through_link, {&sought}});
}

// Runs `search` and counts each document it sought.
Status RunSearch(const mongodb::Client& mongo, Search& search, Verification& found) {
  const mongodb::CollectionHandle collection =
      mongo.Collection(std::string(search.where->database), std::string(search.where->collection));
  std::vector<std::optional<document::Bson>> holding(search.sought.size());
  std::optional<document::Bson> first;
  Result<std::uint64_t> read =
      mongodb::VisitDocuments(collection.get(), *search.filter, kCandidatesPerSearch, [&](const bson_t& candidate) {
        if (search.through_link && !first) first.emplace(bson_copy(&candidate));
        for (std::size_t i = 0; i < search.sought.size(); ++i) {
          if (!holding[i] && HoldsContent(*search.sought[i], candidate)) holding[i].emplace(bson_copy(&candidate));
        }
      });
  if (!read) return Fail(read.error());
  const bool every_candidate_read = *read < kCandidatesPerSearch;
  for (std::size_t i = 0; i < search.sought.size(); ++i) {
    Planned& sought = *search.sought[i];
    if (!holding[i] && !every_candidate_read) {
      // A link's key is one the tool made up, never among the content keys;
      // the content a search shares is all among them.
      document::Bson filter(search.through_link ? bson_copy(search.filter.get()) : bson_new());
      AppendContentKeys(filter.get(), sought);
      auto stored = FindWith(mongo, sought, *filter);
      if (!stored) return Fail(stored.error());
      holding[i] = std::move(*stored);
    }
    if (!holding[i] && search.through_link && !sought.one_of_many && first) holding[i].emplace(bson_copy(first->get()));
    sought.stored = std::move(holding[i]);
    CountFound(sought, found);
  }
  return {};
}

// Follows, from the documents found so far, every link that reaches a
// document not yet looked for (each by the first such link); true when
// there was one.
Result<bool> FollowLinks(const mongodb::Client& mongo, const std::vector<Link>& links, Verification& found) {
  std::vector<Search> searches;
  std::vector<const Planned*> reached;
  for (const Link& link : links) {
    const bool forward = link.from->stored.has_value() && !link.to->counted;
    const bool backward = link.to->stored.has_value() && !link.from->counted;
    if (!forward && !backward) continue;
    const Planned& known = forward ? *link.from : *link.to;
    Planned& sought = forward ? *link.to : *link.from;
    if (std::find(reached.begin(), reached.end(), &sought) != reached.end()) continue;
    const std::optional<bson_iter_t> value = ValueAt(**known.stored, forward ? link.path : link.key);
    if (!value) continue;
    const std::string& key = forward ? link.key : link.path;
    document::Bson filter = document::NewBson();
    bson_append_iter(filter.get(), key.c_str(), static_cast<int>(key.size()), &*value);
    sought.linked_as = document::FilterText(*filter);
    reached.push_back(&sought);
    Seek(searches, sought, std::move(filter), true);
  }
  for (Search& search : searches) {
    if (Status ran = RunSearch(mongo, search, found); !ran) return Fail(ran.error());
  }
  return !searches.empty();
}

// The content values `sought` shares with every document of `others`, as a
// filter; empty when they share none.
document::Bson SharedContent(const Planned& sought, const std::vector<Planned*>& others) {
  document::Bson filter = document::NewBson();
  ForEachContentValue(sought, [&](const bson_iter_t& value) {
    for (const Planned* other : others) {
      bool holds = false;
      ForEachContentValue(*other, [&](const bson_iter_t& own) {
        holds = holds || (std::string_view(bson_iter_key(&own)) == bson_iter_key(&value) && SameValue(own, value));
      });
      if (!holds) return;
    }
    bson_append_iter(filter.get(), nullptr, 0, &value);
  });
  return filter;
}

// Looks for the documents no link reached by their content: those of one
// collection that share content values (a device's configurations, all
// naming the device) with one find on what they share, the others each
// with a find of its own.
Status FindUnlinked(const mongodb::Client& mongo, std::vector<Planned>& planned, Verification& found) {
  std::vector<std::vector<Planned*>> by_collection;
  for (Planned& next : planned) {
    if (next.counted || next.identified) continue;
    auto same = std::find_if(by_collection.begin(), by_collection.end(), [&](const std::vector<Planned*>& group) {
      return group.front()->prepared->database == next.prepared->database &&
             group.front()->prepared->collection == next.prepared->collection;
    });
    if (same == by_collection.end()) {
      by_collection.push_back({&next});
    } else {
      same->push_back(&next);
    }
  }
  for (const std::vector<Planned*>& group : by_collection) {
    document::Bson shared = group.size() > 1 ? SharedContent(*group.front(), group) : document::NewBson();
    if (bson_count_keys(shared.get()) > 0) {
      Search search{group.front()->prepared, std::move(shared), false, group};
      if (Status ran = RunSearch(mongo, search, found); !ran) return ran;
      continue;
    }
    for (Planned* next : group) {
      auto stored = FindByContent(mongo, *next);
      if (!stored) return Fail(stored.error());
      next->stored = std::move(*stored);
      CountFound(*next, found);
    }
  }
  return {};
}

// Every other link whose ends are both stored must hold the same value at
// both ends: a document that names another than the one found is named.
void CheckLinks(const std::vector<Link>& links, Verification& found) {
  for (const Link& link : links) {
    if (!link.from->stored || !link.to->stored) continue;
    const std::optional<bson_iter_t> held = ValueAt(**link.from->stored, link.path);
    const std::optional<bson_iter_t> own = ValueAt(**link.to->stored, link.key);
    if (held && own && SameValue(*held, *own)) continue;
    found.CountDifference({std::string(link.from->prepared->collection), link.from->Identity(), {link.path}});
  }
}

// Marks each document that the record writes beside others to the same collection.
void MarkOneOfMany(std::vector<Planned>& planned) {
  std::unordered_map<std::string, std::size_t> written_to;
  auto where = [](const Planned& next) {
    return std::string(next.prepared->database) + '\0' + std::string(next.prepared->collection);
  };
  for (const Planned& next : planned) ++written_to[where(next)];
  for (Planned& next : planned) next.one_of_many = written_to[where(next)] > 1;
}

}  // namespace

class PlannedRecord {
 public:
  PlannedRecord(std::vector<PreparedDocument> first, std::vector<PreparedDocument> second, const RunWindow& run)
      : first_(std::move(first)), second_(std::move(second)) {
    // Links point at the documents planned here: they never move again.
    planned_.reserve(first_.size());
    for (std::size_t i = 0; i < first_.size() && i < second_.size(); ++i) {
      if (first_[i].write == DocumentWrite::kLookup || first_[i].document == nullptr) continue;
      Planned& next = planned_.emplace_back();
      next.prepared = &first_[i];
      next.written = Written(first_[i], next.set_holder);
      bson_t other_holder = BSON_INITIALIZER;
      const bson_t* other = Written(second_[i], other_holder);
      if (next.written == nullptr || other == nullptr) {
        planned_.pop_back();
        continue;
      }
      next.generated = document::DifferingKeys(*next.written, *other);
      next.assigned = AssignedKeys(*next.written);
      AddRunTimePaths(*next.written, run, next.generated);
      next.identified = first_[i].filter != nullptr && second_[i].filter != nullptr &&
                        document::DifferingKeys(*first_[i].filter, *second_[i].filter).empty();
    }
    MarkOneOfMany(planned_);
    links_ = LinksOf(planned_);
  }
  PlannedRecord(const PlannedRecord&) = delete;
  PlannedRecord& operator=(const PlannedRecord&) = delete;

  std::vector<const PreparedDocument*> Identified() const {
    std::vector<const PreparedDocument*> identified;
    for (const Planned& next : planned_) {
      if (next.identified) identified.push_back(next.prepared);
    }
    return identified;
  }

  Status Compare(const mongodb::Client& mongo, Verification& found, const WindowFinds* window) {
    for (Planned& next : planned_) {
      if (!next.identified) continue;
      const std::optional<document::Bson>* settled = window != nullptr ? window->Settled(*next.prepared) : nullptr;
      if (settled != nullptr) {
        if (*settled) next.stored.emplace(bson_copy(settled->value().get()));
      } else {
        auto stored = FindWith(mongo, next, *next.prepared->filter);
        if (!stored) return Fail(stored.error());
        next.stored = std::move(*stored);
      }
      CountFound(next, found);
    }
    for (;;) {
      Result<bool> followed = FollowLinks(mongo, links_, found);
      if (!followed) return Fail(followed.error());
      if (!*followed) break;
    }
    if (Status unlinked = FindUnlinked(mongo, planned_, found); !unlinked) return unlinked;
    CheckLinks(links_, found);
    CheckAssigned(planned_, found);
    return {};
  }

 private:
  std::vector<PreparedDocument> first_;
  std::vector<PreparedDocument> second_;
  std::vector<Planned> planned_;
  std::vector<Link> links_;
};

std::shared_ptr<PlannedRecord> PlanRecordDocuments(std::vector<PreparedDocument> first,
                                                   std::vector<PreparedDocument> second, const RunWindow& run) {
  return std::make_shared<PlannedRecord>(std::move(first), std::move(second), run);
}

std::vector<const PreparedDocument*> IdentifiedDocuments(const PlannedRecord& planned) {
  return planned.Identified();
}

Status CompareRecordDocuments(const mongodb::Client& mongo, PlannedRecord& planned, Verification& found,
                              const WindowFinds* window) {
  return planned.Compare(mongo, found, window);
}

Status CompareRecordDocuments(const mongodb::Client& mongo, const std::vector<PreparedDocument>& first,
                              const std::vector<PreparedDocument>& second, const RunWindow& run,
                              Verification& found) {
  return PlanRecordDocuments(first, second, run)->Compare(mongo, found, nullptr);
}

}  // namespace vx8importer
