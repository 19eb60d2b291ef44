#include "vx8importer/verify/document_links.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/document/bson.h"
#include "common/document/bson_comparison.h"
#include "common/mongodb/collection_ops.h"

namespace vx8importer {
namespace {

// What the import writes into a document: a `$set`'s keys, or a whole document.
const bson_t* Written(const PreparedDocument& prepared, bson_t& set_holder) {
  if (prepared.write != DocumentWrite::kUpsert) return prepared.document;
  bson_iter_t set;
  std::uint32_t length = 0;
  const std::uint8_t* data = nullptr;
  if (!bson_iter_init_find(&set, prepared.document, "$set") || !BSON_ITER_HOLDS_DOCUMENT(&set)) return nullptr;
  bson_iter_document(&set, &length, &data);
  if (!bson_init_static(&set_holder, data, length)) return nullptr;
  return &set_holder;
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

// Adds to `filter` the top-level values of what `sought` writes that tell
// it from documents linked the same way (the configurations of one policy):
// texts, numbers and booleans the tool did not make up.
void AppendContentKeys(bson_t* filter, const Planned& sought) {
  bson_iter_t it;
  if (!bson_iter_init(&it, sought.written)) return;
  while (bson_iter_next(&it)) {
    const bool scalar = BSON_ITER_HOLDS_UTF8(&it) || BSON_ITER_HOLDS_INT32(&it) || BSON_ITER_HOLDS_INT64(&it) ||
                        BSON_ITER_HOLDS_BOOL(&it) || BSON_ITER_HOLDS_DOUBLE(&it);
    if (scalar && !sought.IsGenerated(bson_iter_key(&it))) bson_append_iter(filter, nullptr, 0, &it);
  }
}

Result<std::optional<document::Bson>> FindWith(const mongodb::Client& mongo, const Planned& sought,
                                               const bson_t& filter) {
  const mongodb::CollectionHandle collection =
      mongo.Collection(std::string(sought.prepared->database), std::string(sought.prepared->collection));
  return mongodb::FindOneDocument(collection.get(), filter);
}

// The stored document `sought` is, through a link: `key` = `value` and its
// own content keys; failing that, when it is the only document of its
// collection the record writes, `key` = `value` alone (then compared, it
// names what differs). A document one of several linked the same way (the
// configurations of one policy) is missing when its content is not found.
Result<std::optional<document::Bson>> FindLinked(const mongodb::Client& mongo, Planned& sought,
                                                 const std::string& key, const bson_iter_t& value) {
  auto by_link = [&](bool with_content) {
    document::Bson filter = document::NewBson();
    bson_append_iter(filter.get(), key.c_str(), static_cast<int>(key.size()), &value);
    if (with_content) AppendContentKeys(filter.get(), sought);
    return filter;
  };
  sought.linked_as = document::FilterText(*by_link(false));
  auto stored = FindWith(mongo, sought, *by_link(true));
  if (!stored || stored->has_value() || sought.one_of_many) return stored;
  return FindWith(mongo, sought, *by_link(false));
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

// The paths of `doc` (to its leaves) whose value equals `value`.
std::vector<std::string> PathsHolding(const bson_t& doc, const bson_iter_t& value) {
  std::vector<std::string> paths;
  ForEachLeaf(doc, "", [&](const std::string& path, const bson_iter_t& leaf) {
    if (SameValue(leaf, value)) paths.push_back(path);
  });
  return paths;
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

std::vector<Link> LinksOf(std::vector<Planned>& planned) {
  std::vector<Link> links;
  for (Planned& to : planned) {
    if (to.identified) continue;
    for (const std::string& key : to.generated) {
      const std::optional<bson_iter_t> value = ValueAt(*to.written, key);
      if (!value) continue;
      for (Planned& from : planned) {
        if (&from == &to) continue;
        for (std::string& path : PathsHolding(*from.written, *value)) {
          if (from.IsGenerated(path)) links.push_back({&from, std::move(path), &to, key});
        }
      }
    }
  }
  return links;
}

// Follows `link` from whichever end is stored to the other; true when it
// found the other end (or learnt that it is not there).
Result<bool> Follow(const mongodb::Client& mongo, const Link& link, Verification& found) {
  const bool forward = link.from->stored.has_value() && !link.to->counted;
  const bool backward = link.to->stored.has_value() && !link.from->counted;
  if (!forward && !backward) return false;
  Planned& known = forward ? *link.from : *link.to;
  Planned& sought = forward ? *link.to : *link.from;
  const std::optional<bson_iter_t> value = ValueAt(**known.stored, forward ? link.path : link.key);
  if (!value) return false;
  auto stored = FindLinked(mongo, sought, forward ? link.key : link.path, *value);
  if (!stored) return Fail(stored.error());
  sought.stored = std::move(*stored);
  CountFound(sought, found);
  return true;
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

}  // namespace

Status CompareRecordDocuments(const mongodb::Client& mongo, const std::vector<PreparedDocument>& first,
                              const std::vector<PreparedDocument>& second, const RunWindow& run,
                              Verification& found) {
  std::vector<Planned> planned;
  planned.reserve(first.size());
  for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
    if (first[i].write == DocumentWrite::kLookup || first[i].document == nullptr) continue;
    Planned& next = planned.emplace_back();
    next.prepared = &first[i];
    next.written = Written(first[i], next.set_holder);
    bson_t other_holder = BSON_INITIALIZER;
    const bson_t* other = Written(second[i], other_holder);
    if (next.written == nullptr || other == nullptr) {
      planned.pop_back();
      continue;
    }
    next.generated = document::DifferingKeys(*next.written, *other);
    next.assigned = AssignedKeys(*next.written);
    AddRunTimePaths(*next.written, run, next.generated);
    next.identified = first[i].filter != nullptr && second[i].filter != nullptr &&
                      document::DifferingKeys(*first[i].filter, *second[i].filter).empty();
  }
  for (Planned& next : planned) {
    for (const Planned& other : planned) {
      next.one_of_many = next.one_of_many || (&other != &next && other.prepared->database == next.prepared->database &&
                                              other.prepared->collection == next.prepared->collection);
    }
  }

  for (Planned& next : planned) {
    if (!next.identified) continue;
    auto stored = FindWith(mongo, next, *next.prepared->filter);
    if (!stored) return Fail(stored.error());
    next.stored = std::move(*stored);
    CountFound(next, found);
  }

  const std::vector<Link> links = LinksOf(planned);
  for (bool progress = true; progress;) {
    progress = false;
    for (const Link& link : links) {
      Result<bool> followed = Follow(mongo, link, found);
      if (!followed) return Fail(followed.error());
      progress = progress || *followed;
    }
  }
  for (Planned& next : planned) {
    if (next.counted) continue;
    if (!next.identified) {
      auto stored = FindByContent(mongo, next);
      if (!stored) return Fail(stored.error());
      next.stored = std::move(*stored);
    }
    CountFound(next, found);
  }
  CheckLinks(links, found);
  CheckAssigned(planned, found);
  return {};
}

}  // namespace vx8importer
