#pragma once

// The driver calls the repositories are made of: find the first matching
// document, insert one, insert many in order, update one, delete many. Errors are the driver's own,
// unchanged; the repositories' callers add their context.

#include <mongoc/mongoc.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/document/bson.h"
#include "common/document/codec.h"
#include "errors/error.h"

namespace mongodb {

// What a lookup that must find a document reports when none matches.
inline const errors::Error ErrNoDocuments("mongo: no documents in result", errors::Kind::kNotFound);

// The first document that matches `filter`, or none.
Result<std::optional<document::Bson>> FindOneDocument(mongoc_collection_t* collection, const bson_t& filter);

// bson_t's alignment attribute plays no part in a reference's type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
using DocumentVisitor = std::function<void(const bson_t& document)>;
#pragma GCC diagnostic pop

// Calls `visit` with each document that matches `filter`, in natural order,
// at most `limit` (at least one) of them; each lives only during its call, so
// what is kept is the caller's to copy. The server ends the cursor at the
// limit, leaving nothing open. Returns how many were visited: fewer than
// `limit` means every match was.
Result<std::uint64_t> VisitDocuments(mongoc_collection_t* collection, const bson_t& filter, std::uint64_t limit,
                                     const DocumentVisitor& visit);

// Whether a document matches `filter`: the same find, without keeping what
// it found.
Result<bool> AnyMatch(mongoc_collection_t* collection, const bson_t& filter);

// The first matching document read as an R, or none; a stored value of
// another type than the field's fails the read.
template <document::Record R>
Result<std::optional<R>> FindOne(mongoc_collection_t* collection, const bson_t& filter) {
  Result<std::optional<document::Bson>> found = FindOneDocument(collection, filter);
  if (!found) return Fail(found.error());
  if (!found->has_value()) return std::optional<R>();
  Result<R> record = document::Decode<R>(***found);
  if (!record) return Fail(record.error());
  return std::optional<R>(std::move(*record));
}

// The same for a document that must exist: none is ErrNoDocuments.
template <document::Record R>
Result<R> FindExisting(mongoc_collection_t* collection, const bson_t& filter) {
  Result<std::optional<R>> found = FindOne<R>(collection, filter);
  if (!found) return Fail(found.error());
  if (!found->has_value()) return Fail(ErrNoDocuments);
  return std::move(**found);
}

// Inserts one document; the driver adds a fresh `_id` in front when it has none.
Status InsertOne(mongoc_collection_t* collection, const bson_t& document);

// Inserts the documents in one ordered command: the server stores them in
// list order and stops at the first it refuses, keeping those ahead of it.
// The documents are not checked before sending. An empty list sends nothing
// and succeeds.
Status InsertMany(mongoc_collection_t* collection, std::span<const document::Bson> documents);

// Documents encoded ahead by document::EncodeAll, or its error.
using EncodedDocuments = Result<std::vector<document::Bson>>;

// The same insert for documents encoded ahead: documents that could not all
// be encoded fail the call with the encoder's error and nothing stored.
Status SendInsertMany(mongoc_collection_t* collection, const EncodedDocuments& documents);

// Applies `update` to the first document matching `filter`. Without upsert a
// filter that matches nothing writes nothing and succeeds; with upsert the
// server then creates the document from the filter's equalities and the update.
Status UpdateOne(mongoc_collection_t* collection, const bson_t& filter, const bson_t& update, bool upsert);

// Deletes every document matching `filter`.
Status DeleteMany(mongoc_collection_t* collection, const bson_t& filter);

}  // namespace mongodb
