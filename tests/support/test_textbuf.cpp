/*
** Tests of the growable text buffer: its growth rule, what appends ignore, taking the text,
** and formatted appends.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/memory.h"
#include "support/textbuf.h"

namespace {

TEST(TextBuffer, GrowsToTwiceThePreviousCapacityPlusTheAppend) {
  TextBuffer buffer;
  TextBufferInit(&buffer);
  EXPECT_EQ(buffer.capacity, 8u);
  EXPECT_STREQ(buffer.text, "");
  TextBufferAppendText(&buffer, "1234567"); /* 7 bytes and the NUL fill 8 */
  EXPECT_EQ(buffer.capacity, 8u);
  TextBufferAppendByte(&buffer, '8');
  // The eighth character needs a ninth byte for the terminator, so the buffer grows to 2 * 8 + 1 =
  // 17.
  EXPECT_EQ(buffer.capacity, 8u * 2 + 1);
  // Takes 20 of the 26 letters; 8 + 20 and the terminator exceed 17, so the capacity becomes 34 +
  // 20 = 54.
  TextBufferAppendBytes(&buffer, "abcdefghijklmnopqrstuvwxyz", 20);
  EXPECT_EQ(buffer.capacity, 17u * 2 + 20);
  EXPECT_EQ(buffer.length, 28u);
  EXPECT_STREQ(buffer.text, "12345678abcdefghijklmnopqrst");
  // Unused bytes up to the capacity must be zero, not just the terminator.
  for (uint64_t i = buffer.length; i < buffer.capacity; i++)
    EXPECT_EQ(buffer.text[i], 0) << i;
  TextBufferDestroy(&buffer);

  TextBufferInitText(&buffer, "abc");
  EXPECT_EQ(buffer.capacity, 4u);
  // None of these four appends may change length or capacity: a zero byte, a count of zero, a
  // negative count and a null text.
  TextBufferAppendByte(&buffer, 0);
  TextBufferAppendBytes(&buffer, "zz", 0);
  TextBufferAppendBytes(&buffer, "zz", -5);
  TextBufferAppendText(&buffer, nullptr);
  EXPECT_EQ(buffer.length, 3u);
  EXPECT_EQ(buffer.capacity, 4u);
  // Ownership passes to the caller, who frees the text, and the buffer is left with a null
  // pointer.
  char *text = TextBufferTake(&buffer);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(buffer.text, nullptr);
  gen_free(text);
  TextBufferAppendText(&buffer, "again"); /* a taken buffer starts over */
  EXPECT_STREQ(buffer.text, "again");
  TextBufferDestroy(&buffer);

  TextBufferInitText(&buffer, nullptr);
  EXPECT_STREQ(buffer.text, "");
  EXPECT_EQ(buffer.capacity, 1u);
  TextBufferDestroy(&buffer);
}

TEST(TextBuffer, FormattedAppendDropsProducedNulBytes) {
  TextBuffer buffer;
  TextBufferInitText(&buffer, "<");
  // The zero given to %c would cut the text short at the first bar; it is dropped, so length and
  // strlen still agree.
  TextBufferAppendFormat(&buffer, "%s|%c|%d", "text", 0, 42);
  TextBufferAppendFormat(&buffer, "%s", "");
  TextBufferAppendByte(&buffer, '>');
  EXPECT_EQ(std::string(buffer.text), "<text||42>");
  EXPECT_EQ(buffer.length, strlen(buffer.text));
  TextBufferDestroy(&buffer);
}

} // namespace
