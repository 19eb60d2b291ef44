#pragma once

// A record's stored form as MongoDB canonical extended JSON with keys in
// stored order: every value spells its type ({"$numberInt": "5"} against
// {"$numberLong": "5"}, a date against a number), and a null differs from a
// missing key. Compare it with an ordered_json literal to check a document
// key by key.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/document/bson.h"
#include "common/document/codec.h"

namespace kiosktest {

template <document::Record R>
nlohmann::ordered_json StoredForm(const R& record) {
  Result<document::Bson> doc = document::Encode(record);
  EXPECT_TRUE(doc) << doc.error().message();
  if (!doc) return nullptr;
  return nlohmann::ordered_json::parse(document::ToCanonicalJson(*doc.value()));
}

// The extended JSON of a date-time at an ms time.
inline nlohmann::ordered_json Date(std::int64_t ms_time) {
  return {{"$date", {{"$numberLong", std::to_string(ms_time)}}}};
}

}  // namespace kiosktest
