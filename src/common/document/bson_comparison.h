#pragma once

// Which keys of a stored document differ from what was written into it,
// by name only: the values themselves are never handed out, so a password
// or a private key that differs is named, not shown.
//
// The keys compared are the keys of `wanted`, as a `$set` or a whole
// inserted document gives them: a key may be a dotted path into the stored
// document ("device_api.ssl"). Below those keys the sub-documents were
// written whole, so there a key the stored one has and `wanted` lacks is a
// difference too; beside them the stored document may hold anything.
//
// Values compare as the store compares them in a query: numbers by value
// whatever their width (32-bit, 64-bit, double), an absent key as null,
// arrays element by element, documents key by key in any order.

#include <bson/bson.h>

#include <string>
#include <string_view>
#include <vector>

namespace document {

// The paths that differ, in the order of `wanted`, each down to the deepest
// key that differs ("email_config.smtpServer.server"); an array of another
// length, or a value of another kind, is named itself. Empty when every
// key of `wanted` holds the same value in `stored`.
std::vector<std::string> DifferingKeys(const bson_t& wanted, const bson_t& stored);

// The keys and values of a filter as "key=value, key=value": the identifiers
// that say which document is meant (text, identifiers and numbers are
// written out; any other value as its type).
std::string FilterText(const bson_t& filter);

}  // namespace document
