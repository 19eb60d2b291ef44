/*
 * Pins down how records are written to BSON and read back: field order, number widths, which empty
 * values are left out, and the exact error texts. The encoding tests compare canonical extended
 * JSON, whose wrappers such as $numberInt reveal the stored type. The decoding tests start from
 * extended JSON or from altered bytes and check the fields or the message. FilledGadget serves
 * both the full-text test and the round trip, so a change to it must be matched in the expected
 * text.
 */
#include "common/document/codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "common/document/bson.h"
#include "common/document/key_list.h"
#include "sample_records.h"

namespace {

using document::DateTime;
using document::ObjectId;
using sample::Gadget;
using sample::Tag;

// A failed encoding is reported without ending the test, and the empty string returned then makes
// the caller's comparison fail too. The message is evaluated only when the expectation fails, so
// error() is not called on a success.
std::string Canonical(const Gadget& gadget) {
  Result<document::Bson> doc = document::Encode(gadget);
  EXPECT_TRUE(doc.has_value()) << doc.error().message();
  return doc ? document::ToCanonicalJson(*doc.value()) : std::string();
}

// If the fixture does not parse, the failure is recorded and an empty document returned, so the
// caller still has a document to dereference.
document::Bson Fixture(std::string_view extended_json) {
  Result<document::Bson> doc = document::FromExtendedJson(extended_json);
  EXPECT_TRUE(doc.has_value()) << doc.error().message();
  return doc ? std::move(doc.value()) : document::NewBson();
}

// Sets every field, favouring values that are easily confused with absent ones or that sit at the
// edge of a type.
Gadget FilledGadget() {
  Gadget g;
  g.ID = ObjectId::FromHex("5f1e2d3c4b5a697887960a1b");
  g.Name = "kiosk \"7\"";
  g.Note = "n";
  g.Enabled = true;
  // One more than the largest 32-bit integer, so this field is written as $numberLong.
  g.Port = 2147483648;
  g.Seen = 5;
  g.Code = -1;
  g.Ratio = 0.25;
  g.Created = DateTime::FromUnixMilli(1767225600000);
  // One millisecond before 1970, to cover negative times.
  g.Applied = DateTime::FromUnixMilli(-1);
  // Present but all zero. It must be written as an identifier of zeros, while an absent GroupID is
  // written as null.
  g.GroupID = ObjectId();
  g.OwnerID = *ObjectId::FromHex("00000000000000000000000A");
  g.Messages = std::vector<std::string>{"disk low", ""};
  g.Labels = std::vector<std::string>{"a"};
  g.Tags = std::vector<Tag>{{"k1", "v1"}, {"k2", ""}};
  g.Primary = {"p", "q"};
  // Present with empty fields, which must stay distinct from an absent Spare, written as null.
  g.Spare = Tag{};
  g.Extra = Tag{"x", ""};
  // nlohmann::json keeps object keys sorted, so the expected text has limits, name, none, on and
  // not the order given here.
  g.Config = nlohmann::json::parse(R"({"limits":[{"max":3}],"on":true,"name":"x","none":null})");
  // An empty array is not null, so this omittable field is still written.
  g.Engine = nlohmann::json::array();
  return g;
}

TEST(DocumentEncode, EmptyRecordWritesNullsZeroTimeAndEmptySubDocumentButOmitsOmittable) {
  // Unset date-time: 0001-01-01T00:00:00Z. Absent lists, identifiers and
  // sub-records: null. A by-value sub-record: written with its empty fields.
  EXPECT_EQ(Canonical(Gadget{}),
            R"({ "name" : "", "enabled" : false, "port" : { "$numberInt" : "0" }, "seen" : { "$numberLong" : "0" }, )"
            R"("code" : { "$numberInt" : "0" }, "ratio" : { "$numberDouble" : "0.0" }, )"
            R"("created" : { "$date" : { "$numberLong" : "-62135596800000" } }, "groupId" : null, )"
            R"("ownerId" : { "$oid" : "000000000000000000000000" }, "messages" : null, "tags" : null, )"
            R"("primary" : { "key" : "", "value" : "" }, "spare" : null, "config" : null })");
}

TEST(DocumentEncode, FilledRecordWritesEveryFieldInDeclaredOrderWithItsType) {
  // The any-value writes its numbers as doubles; an ObjectId written from
  // upper-case hexadecimal comes out in lower case.
  EXPECT_EQ(Canonical(FilledGadget()),
            R"({ "_id" : { "$oid" : "5f1e2d3c4b5a697887960a1b" }, "name" : "kiosk \"7\"", "note" : "n", )"
            R"("enabled" : true, "port" : { "$numberLong" : "2147483648" }, "seen" : { "$numberLong" : "5" }, )"
            R"("code" : { "$numberInt" : "-1" }, "ratio" : { "$numberDouble" : "0.25" }, )"
            R"("created" : { "$date" : { "$numberLong" : "1767225600000" } }, )"
            R"("applied" : { "$date" : { "$numberLong" : "-1" } }, "groupId" : { "$oid" : "000000000000000000000000" }, )"
            R"("ownerId" : { "$oid" : "00000000000000000000000a" }, "messages" : [ "disk low", "" ], "labels" : [ "a" ], )"
            R"("tags" : [ { "key" : "k1", "value" : "v1" }, { "key" : "k2", "value" : "" } ], )"
            R"("primary" : { "key" : "p", "value" : "q" }, "spare" : { "key" : "", "value" : "" }, )"
            R"("extra" : { "key" : "x", "value" : "" }, )"
            R"("config" : { "limits" : [ { "max" : { "$numberDouble" : "3.0" } } ], "name" : "x", "none" : null, "on" : true }, )"
            R"("engine" : [  ] })");
}

TEST(DocumentEncode, IntFieldIs32BitExactlyWhileItFits) {
  struct Case {
    std::int64_t value;
    std::string port;
  };
  // The values lie on both sides of each 32-bit limit: 2147483647 still fits, and 2147483648 moves
  // to the 64-bit form. The last one is the largest value the field can hold.
  const Case cases[] = {
      {2147483647, R"({ "$numberInt" : "2147483647" })"},
      {-2147483648, R"({ "$numberInt" : "-2147483648" })"},
      {2147483648, R"({ "$numberLong" : "2147483648" })"},
      {-2147483649, R"({ "$numberLong" : "-2147483649" })"},
      {std::numeric_limits<std::int64_t>::max(), R"({ "$numberLong" : "9223372036854775807" })"},
  };
  // Narrows the output to two fields, so the expected text depends on nothing else in the record.
  static constexpr auto kKeys = document::Keys<Gadget>("port", "seen");
  for (const Case& c : cases) {
    Gadget g;
    g.Port = c.value;
    g.Seen = 1;  // int64 fields stay 64-bit whatever the value
    Result<document::Bson> doc = document::EncodeKeys(g, kKeys);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(document::ToCanonicalJson(*doc.value()),
              "{ \"port\" : " + c.port + ", \"seen\" : { \"$numberLong\" : \"1\" } }")
        << c.value;
  }
}

TEST(DocumentEncode, OmitEmptyLeavesOutOnlyEmptyValues) {
  struct Case {
    std::string name;
    // Changes one field of an otherwise empty Gadget, so the outcome for the key can only come
    // from that change.
    std::function<void(Gadget&)> set;
    std::string key;
    nlohmann::json written;  // discarded: the key is left out
  };
  // A discarded value serves as the marker because null could itself be a written value, and
  // parsing a valid document does not produce a discarded one.
  const nlohmann::json left_out = nlohmann::json::value_t::discarded;
  const Case cases[] = {
      {"empty list of an omitted field", [](Gadget& g) { g.Labels.emplace(); }, "labels", left_out},
      {"empty list of a written field is an empty array", [](Gadget& g) { g.Messages.emplace(); }, "messages",
       nlohmann::json::array()},
      {"blank text is not empty", [](Gadget& g) { g.Note.assign(2, ' '); }, "note", "  "},
      {"ms time 0 is 1970, not the zero time", [](Gadget& g) { g.Applied = DateTime::FromUnixMilli(0); }, "applied",
       {{"$date", {{"$numberLong", "0"}}}}},
      {"zero time", [](Gadget& g) { g.Applied = DateTime(); }, "applied", left_out},
      {"present sub-record with empty fields", [](Gadget& g) { g.Extra.emplace(); }, "extra",
       {{"key", ""}, {"value", ""}}},
      {"present all-zero identifier", [](Gadget& g) { g.ID = ObjectId(); }, "_id",
       {{"$oid", "000000000000000000000000"}}},
      {"empty JSON object is not null", [](Gadget& g) { g.Engine = nlohmann::json::object(); }, "engine",
       nlohmann::json::object()},
  };
  for (const Case& c : cases) {
    Gadget g;
    c.set(g);
    // Parsed back into JSON so that a single key can be looked up and compared without regard to
    // spacing or key order.
    const nlohmann::json doc = nlohmann::json::parse(Canonical(g));
    if (c.written.is_discarded()) {
      EXPECT_FALSE(doc.contains(c.key)) << c.name;
    } else {
      ASSERT_TRUE(doc.contains(c.key)) << c.name;
      EXPECT_EQ(doc[c.key], c.written) << c.name;
    }
  }
}

TEST(DocumentCodec, DecodeGivesBackWhatEncodeWrote) {
  // The empty record checks that omitted keys and nulls come back as the unset state. In the
  // filled one, Config's 3 is stored as a double, and nlohmann::json compares integers and
  // floating-point numbers by value.
  for (const Gadget& original : {Gadget{}, FilledGadget()}) {
    Result<document::Bson> doc = document::Encode(original);
    ASSERT_TRUE(doc.has_value());
    Result<Gadget> back = document::Decode<Gadget>(*doc.value());
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(back.value(), original) << document::ToCanonicalJson(*doc.value());
  }
}

TEST(DocumentDecode, ReadsNullAsEmptyIgnoresUnknownKeysAndTakesExactNumbers) {
  // The numbers are deliberately stored in other types than the fields use: a long for port, an
  // int for seen and ratio, a double for code. Keys left out altogether, such as applied and
  // config, test the defaults.
  const document::Bson doc = Fixture(R"({
      "name": null, "unknown": {"deep": [1, 2]},
      "enabled": true,
      "port": {"$numberLong": "70000"}, "seen": {"$numberInt": "-3"}, "code": {"$numberDouble": "12.0"},
      "ratio": {"$numberInt": "3"},
      "note": {"$oid": "5f1e2d3c4b5a697887960a1b"},
      "groupId": null, "tags": null, "primary": null, "spare": null, "messages": [],
      "created": {"$date": {"$numberLong": "0"}}})");
  Result<Gadget> g = document::Decode<Gadget>(*doc);
  ASSERT_TRUE(g.has_value()) << g.error().message();
  EXPECT_EQ(g->Name, "");
  EXPECT_TRUE(g->Enabled);
  EXPECT_EQ(g->Port, 70000);
  EXPECT_EQ(g->Seen, -3);
  // The double 12.0 is accepted for an integer field because it is whole and in range; the next
  // test shows 2.5 being refused.
  EXPECT_EQ(g->Code, 12);
  EXPECT_EQ(g->Ratio, 3.0);
  EXPECT_EQ(g->Note, "5f1e2d3c4b5a697887960a1b");  // an identifier stored as ObjectId reads as its text
  EXPECT_FALSE(g->GroupID.has_value());
  EXPECT_FALSE(g->Tags.has_value());
  // Null resets a by-value sub-record to its empty form, while the optional fields around it
  // become absent.
  EXPECT_EQ(g->Primary, Tag{});
  EXPECT_FALSE(g->Spare.has_value());
  // An empty array stays a present, empty list, unlike the null given for tags.
  ASSERT_TRUE(g->Messages.has_value());
  EXPECT_TRUE(g->Messages->empty());
  EXPECT_EQ(g->Created, DateTime::FromUnixMilli(0));
  EXPECT_TRUE(g->Applied.IsZero());  // missing key
  EXPECT_TRUE(g->Config.is_null());
}

TEST(DocumentDecode, ValueOfAnotherTypeFailsNamingKeyPathAndFoundType) {
  struct Case {
    std::string fixture;
    std::string message;
  };
  // Each message gives the dotted path to the value, with array positions counted from 0: the
  // second tag's key is tags.1.key. Numbers fail for one of two reasons: 2.5 is not whole, while
  // 3000000000 exceeds 32 bits and 1e19 exceeds 64.
  const Case cases[] = {
      {R"({"name": {"$numberInt": "5"}})", "error decoding key name: cannot decode 32-bit integer into a string"},
      {R"({"enabled": {"$numberInt": "1"}})", "error decoding key enabled: cannot decode 32-bit integer into a boolean"},
      {R"({"port": "8080"})", "error decoding key port: cannot decode string into a 64-bit integer"},
      {R"({"code": {"$numberLong": "3000000000"}})",
       "error decoding key code: cannot decode 64-bit integer 3000000000 into a 32-bit integer: out of range"},
      {R"({"seen": {"$numberDouble": "2.5"}})",
       "error decoding key seen: cannot decode double 2.5 into a 64-bit integer: not a whole number"},
      {R"({"seen": {"$numberDouble": "1e19"}})",
       "error decoding key seen: cannot decode double 1e+19 into a 64-bit integer: out of range"},
      {R"({"created": {"$numberLong": "5"}})", "error decoding key created: cannot decode 64-bit integer into a date-time"},
      {R"({"groupId": "5f1e2d3c4b5a697887960a1b"})", "error decoding key groupId: cannot decode string into an ObjectId"},
      {R"({"messages": "disk low"})", "error decoding key messages: cannot decode string into an array"},
      {R"({"primary": []})", "error decoding key primary: cannot decode array into a document"},
      {R"({"tags": [{"key": "a"}, {"key": true}]})", "error decoding key tags.1.key: cannot decode boolean into a string"},
      {R"({"spare": {"value": {"$date": {"$numberLong": "0"}}}})",
       "error decoding key spare.value: cannot decode UTC datetime into a string"},
      {R"({"config": {"a": [{"$timestamp": {"t": 1, "i": 1}}]}})",
       "error decoding key config.a.0: cannot decode timestamp into a JSON value"},
  };
  for (const Case& c : cases) {
    const document::Bson doc = Fixture(c.fixture);
    Result<Gadget> g = document::Decode<Gadget>(*doc);
    // Fatal, because the next line reads error(), which needs a failed result. The fixture is
    // printed to show which row decoded after all.
    ASSERT_FALSE(g.has_value()) << c.fixture;
    EXPECT_EQ(g.error().message(), c.message);
  }
}

TEST(DocumentEncode, JsonValueThatCannotBeStoredFailsNamingThePath) {
  Gadget nul_key;
  // The explicit length 3 keeps the NUL inside the key; built from the literal alone, the string
  // would end after "a". BSON ends its keys with NUL, so such a key cannot be represented. The
  // error names the enclosing object, config.outer.
  nul_key.Config = {{"outer", {{std::string("a\0b", 3), 1}}}};
  Result<document::Bson> doc = document::Encode(nul_key);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().message(), "error encoding key config.outer: a JSON object key holds a NUL character");

  Gadget deep;
  // Each pass wraps the previous value in a one-element array, giving 150 levels against the limit
  // of 100.
  for (int i = 0; i < 150; ++i) deep.Config = nlohmann::json::array({std::move(deep.Config)});
  doc = document::Encode(deep);
  ASSERT_FALSE(doc.has_value());
  EXPECT_NE(doc.error().message().find("JSON value nests deeper than 100 levels"), std::string::npos)
      << doc.error().message();
}

TEST(DocumentDecode, CorruptDocumentFails) {
  const document::Bson doc = Fixture(R"({"name": "abc", "port": {"$numberInt": "1"}})");
  // Works on a copy, because the document's own data is read-only. The offset adds up as 4 for the
  // length, 1 for the type, 5 for the key, 4 for the text length and 4 for the text: 18.
  std::vector<std::uint8_t> bytes(bson_get_data(doc.get()), bson_get_data(doc.get()) + doc->len);
  // Layout: length(4), 0x02 "name\0" length(4) "abc\0", then the type byte of "port" at 18.
  ASSERT_EQ(bytes[18], BSON_TYPE_INT32);
  bytes[18] = 0x20;  // no BSON type has this code
  bson_t broken;
  // Checks only the length and the final byte, so it accepts the altered document, and the bad
  // type comes to light when the fields are read. It borrows the buffer, so bytes must outlive
  // broken.
  ASSERT_TRUE(bson_init_static(&broken, bytes.data(), bytes.size()));
  Result<Gadget> g = document::Decode<Gadget>(broken);
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error().message(), "error decoding document: the document is corrupt");
}

}  // namespace
