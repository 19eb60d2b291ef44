// Identifiers from their text form, as backup records hold them.

#include "common/document/object_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace document {
namespace {

struct IdCase {
  const char* text;
  std::optional<std::string> hex;  // none: no identifier
  const char* error;               // non-empty: the conversion fails with it
};

class StringToObjectIDTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(StringToObjectIDTest, GivesTheIdentifierOrNamesTheText) {
  const IdCase& c = GetParam();
  Result<std::optional<ObjectId>> id = StringToObjectID(c.text);
  // Error cases stop here, because a failed Result holds no identifier to read. The message has to
  // repeat the text unchanged, so the case with a leading space expects two spaces after the
  // colon.
  if (*c.error != '\0') {
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message(), c.error);
    return;
  }
  ASSERT_TRUE(id) << id.error().message();
  // Success has two outcomes that must be told apart: empty text gives a Result that succeeds and
  // holds an empty optional.
  EXPECT_EQ(id->has_value(), c.hex.has_value());
  if (c.hex) {
    EXPECT_EQ((*id)->Hex(), *c.hex);
  }
}

// Upper-case digits come back in lower case. The failing texts have 23 digits, 25 digits, a "g" in
// last place and a leading space.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringToObjectIDTest,
    ::testing::Values(IdCase{"", std::nullopt, ""},
                      IdCase{"5f1a2b3c4d5e6f7a8b9c0d1e", "5f1a2b3c4d5e6f7a8b9c0d1e", ""},
                      IdCase{"5F1A2B3C4D5E6F7A8B9C0D1E", "5f1a2b3c4d5e6f7a8b9c0d1e", ""},
                      IdCase{"5f1a2b3c4d5e6f7a8b9c0d1", std::nullopt, "invalid ObjectID: 5f1a2b3c4d5e6f7a8b9c0d1"},
                      IdCase{"5f1a2b3c4d5e6f7a8b9c0d1e0", std::nullopt, "invalid ObjectID: 5f1a2b3c4d5e6f7a8b9c0d1e0"},
                      IdCase{"5f1a2b3c4d5e6f7a8b9c0d1g", std::nullopt, "invalid ObjectID: 5f1a2b3c4d5e6f7a8b9c0d1g"},
                      IdCase{" 5f1a2b3c4d5e6f7a8b9c0d1e", std::nullopt,
                             "invalid ObjectID:  5f1a2b3c4d5e6f7a8b9c0d1e"}));

}  // namespace
}  // namespace document
