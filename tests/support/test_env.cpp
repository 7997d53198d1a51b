/*
** Tests of the environment utilities: variables and the held system-version answer.
*/
#include <gtest/gtest.h>

#include "support/env.h"

namespace {

TEST(Environment, SetAndGet) {
  const char *name = "CPUDETECT_TEST_STRINGS_VAR";
  EXPECT_STREQ("dflt", gen_getenv(name, "dflt"));
  EXPECT_EQ(1, gen_setenv(name, "value"));
  EXPECT_STREQ("value", gen_getenv(name, "dflt"));
  EXPECT_EQ(1, gen_setenv(name, nullptr)); /* set to the empty text, which reads as unset */
  EXPECT_STREQ("dflt", gen_getenv(name, "dflt"));
  EXPECT_EQ(0, gen_setenv("", "x"));
  EXPECT_EQ(0, gen_setenv(nullptr, "x"));
  EXPECT_EQ(nullptr, gen_getenv(nullptr, nullptr));
}

TEST(Environment, XpOrLaterIsHeld) {
  int first = gen_is_xp_or_later();
  EXPECT_EQ(1, first); /* every system these builds run on is newer than Windows 2000 */
  EXPECT_EQ(first, gen_is_xp_or_later());
}

} // namespace
