/*
 * Checks how errors chain: wrapping puts each context in front of the message, while the original
 * error stays reachable and keeps its kind. The cases share one sentinel and look for it through
 * wrappers, a returned status and an explicitly given cause.
 */
#include "errors/error.h"

#include <gtest/gtest.h>

namespace {

const errors::Error kSentinel("zip: invalid password");

Status FailsWithSentinel() { return Fail(kSentinel); }

TEST(ErrorTest, WrapPrefixesContextAndKeepsCauseReachable) {
  const errors::Error wrapped = errors::Wrap("outer", errors::Wrap("inner", kSentinel));
  EXPECT_EQ(wrapped.message(), "outer: inner: zip: invalid password");
  EXPECT_TRUE(errors::Is(wrapped, kSentinel));
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "inner: zip: invalid password");
}

TEST(ErrorTest, IsComparesIdentityNotText) {
  // Same words as the sentinel but a separate object, so it must not match; the sentinel itself
  // must still match after passing through Fail and a Status.
  const errors::Error same_text("zip: invalid password");
  EXPECT_FALSE(errors::Is(errors::Wrap("ctx", same_text), kSentinel));
  EXPECT_TRUE(errors::Is(FailsWithSentinel().error(), kSentinel));
}

TEST(ErrorTest, WithCausePlacesCauseAnywhereInTheMessage) {
  const auto err = errors::Error::WithCause("open failed (zip: invalid password), giving up", kSentinel);
  EXPECT_TRUE(errors::Is(err, kSentinel));
  EXPECT_EQ(err.message(), "open failed (zip: invalid password), giving up");
}

TEST(ErrorTest, NotFoundKindIsSeenThroughTheChain) {
  const errors::Error missing("settings not found", errors::Kind::kNotFound);
  EXPECT_TRUE(errors::IsNotFound(errors::Wrap("load settings", missing)));
  EXPECT_FALSE(errors::IsNotFound(errors::Wrap("load settings", kSentinel)));
}

}  // namespace
