/*
 * Checks how a list of key paths selects and orders the fields that are written, both as a $set
 * update and as a plain filter. The static assertions settle at build time which paths a record
 * accepts. The tests then encode a Settings record through a key list and compare the canonical
 * JSON, where order and null values are visible.
 */
#include "common/document/key_list.h"

#include <gtest/gtest.h>

#include "sample_records.h"

namespace {

using document::ObjectId;
using sample::Settings;
using sample::Tag;

// Key paths are checked when the program is built; these are the rules.
static_assert(document::detail::IsKeyPath<Settings>("primary.value"));
// The path may pass through an optional sub-record too; whether it is present matters only when a
// value is written.
static_assert(document::detail::IsKeyPath<Settings>("spare.key"));
static_assert(!document::detail::IsKeyPath<Settings>("primary.nothing"));
// level holds a number, so no path can continue below it.
static_assert(!document::detail::IsKeyPath<Settings>("level.value"));
// Paths use the stored key names, and letter case counts: the member is Primary, its key is
// primary.
static_assert(!document::detail::IsKeyPath<Settings>("Primary"));

// Takes the whole Result so that a call can be nested directly; a failure is reported here and
// yields "".
std::string Canonical(const Result<document::Bson>& doc) {
  EXPECT_TRUE(doc.has_value()) << doc.error().message();
  return doc ? document::ToCanonicalJson(*doc.value()) : std::string();
}

TEST(DocumentSetUpdate, WritesListedKeysInCallersOrderWithDottedPaths) {
  Settings settings;
  settings.AccountID = "acc";
  settings.Primary = {"mode", "custom_domain"};
  settings.Level = 1;
  // The list names primary both whole and by its parts. Nothing is merged or sorted: each path
  // gives one entry, in the order listed.
  static constexpr auto kKeys =
      document::Keys<Settings>("primary.value", "level", "account_id", "primary", "primary.key");
  EXPECT_EQ(Canonical(document::SetUpdate(settings, kKeys)),
            R"({ "$set" : { "primary.value" : "custom_domain", "level" : { "$numberInt" : "1" }, )"
            R"("account_id" : "acc", "primary" : { "key" : "mode", "value" : "custom_domain" }, )"
            R"("primary.key" : "mode" } })");
}

TEST(DocumentSetUpdate, WritesEmptyAndAbsentValuesThatWholeDocumentsLeaveOut) {
  // `_id`, `account_id`, `level` and `messages` are omitted from a whole empty
  // record, yet an update names them and so writes them: absent ones as null.
  static constexpr auto kKeys =
      document::Keys<Settings>("_id", "account_id", "level", "messages", "spare.key", "spare");
  // The path spare.key leads into an absent sub-record, so it is written as null, just like spare
  // itself.
  EXPECT_EQ(Canonical(document::SetUpdate(Settings{}, kKeys)),
            R"({ "$set" : { "_id" : null, "account_id" : "", "level" : { "$numberInt" : "0" }, "messages" : null, )"
            R"("spare.key" : null, "spare" : null } })");

  // The same keys with values that are present though mostly empty: the identifier becomes zeros
  // and the list [ ] where both were null before, and spare.key now finds "k".
  Settings present;
  present.ID = ObjectId();
  present.Messages.emplace();
  present.Spare = Tag{"k", ""};
  EXPECT_EQ(Canonical(document::SetUpdate(present, kKeys)),
            R"({ "$set" : { "_id" : { "$oid" : "000000000000000000000000" }, "account_id" : "", )"
            R"("level" : { "$numberInt" : "0" }, "messages" : [  ], )"
            R"("spare.key" : "k", "spare" : { "key" : "k", "value" : "" } } })");
}

TEST(DocumentEncodeKeys, BuildsAFilterInListOrder) {
  Settings settings;
  settings.ID = ObjectId::FromHex("5f1e2d3c4b5a697887960a1b");
  settings.AccountID = "acc";
  // Lists _id last to show that it gets no special place. EncodeKeys writes the fields at the top
  // level, without the $set wrapper.
  static constexpr auto kFilter = document::Keys<Settings>("account_id", "_id");
  EXPECT_EQ(Canonical(document::EncodeKeys(settings, kFilter)),
            R"({ "account_id" : "acc", "_id" : { "$oid" : "5f1e2d3c4b5a697887960a1b" } })");
}

}  // namespace
