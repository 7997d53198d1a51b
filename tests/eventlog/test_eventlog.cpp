/*
** Event-log writer tests: record bytes laid out in a buffer the test plays host for, the
** descriptor offsets and versions, wrap, the counter's high half, re-entry and error codes.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "cpudetect/cpudetect.h"
#include "eventlog/eventlog.h"
#include "platform/platform.h"

namespace {

/* --- the test's host: one buffer it hands out, and a slot answered by a getter ------------ */

constexpr size_t AREA = 4096; /* small record area: wrap is reached in a few records */

struct HostBuffer {
  LUMEN_ThreadBuffer header;
  alignas(8) uint8_t area[AREA + LUMEN_RECORD_MAX + 64];
};

HostBuffer *next_buffer;         /* what create_thread_buffer gives */
thread_local void *slot_value;   /* what the slot holds for this thread */
uint32_t host_slot_index = 0x2A; /* the index the host hands over */
uint32_t last_getter_index = 0;  /* the index the getter was asked for */
int create_calls, query_calls;
int errno_set_by_host; /* when not 0, the host's functions leave errno at it */

void *host_getter(uint32_t index) {
  last_getter_index = index;
  return slot_value;
}
void *host_create(void) {
  create_calls++;
  if (errno_set_by_host) errno = errno_set_by_host;
  slot_value = next_buffer;
  return next_buffer;
}
void host_query(uint32_t **index, LUMEN_SlotGetter *getter) {
  query_calls++;
  if (errno_set_by_host) errno = errno_set_by_host;
  *index = &host_slot_index;
  *getter = host_getter;
}

struct Replacement {
  int calls;
  const char *tag;
  const void *data;
  uint32_t kind, extra;
} replacement;
void host_write_record(const char *tag, const void *data, uint32_t kind, uint32_t extra) {
  replacement = {replacement.calls + 1, tag, data, kind, extra};
}

/* A descriptor laid out by offset, as a host of any language would build it. */
std::vector<uint8_t> descriptor(uint8_t version,
                                void (*write_record)(const char *, const void *, uint32_t, uint32_t)) {
  std::vector<uint8_t> d(64, 0);
  void *(*create)(void) = host_create;
  void (*query)(uint32_t **, LUMEN_SlotGetter *) = host_query;
  d[0] = version;
  memcpy(&d[8], &create, 8);
  memcpy(&d[16], &query, 8);
  memcpy(&d[56], &write_record, 8);
  return d;
}

uint64_t fake_now;
uint64_t fake_clock(void) {
  return fake_now;
}

uint32_t word_at(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Bytes of a little-endian word, and a text padded with zeros to a whole number of units. */
std::string le(uint32_t v) {
  return std::string{(char)(v & 0xFF), (char)(v >> 8 & 0xFF), (char)(v >> 16 & 0xFF), (char)(v >> 24 & 0xFF)};
}
std::string units(const std::string &text) {
  return text + std::string(4 - text.size() % 4, '\0');
}

class EventLog : public ::testing::Test {
protected:
  HostBuffer *buffer = nullptr;
  std::vector<uint8_t> desc;

  void SetUp() override {
    buffer = (HostBuffer *)calloc(1, sizeof(HostBuffer));
    buffer->header.start = buffer->area;
    buffer->header.write_ptr = buffer->area;
    buffer->header.wrap_limit = buffer->area + AREA;
    buffer->header.busy = 1; /* a fresh host buffer may hold anything here */
    fake_now = 0x0000000700000100ull;
    buffer->header.tsc_high = 7;
    LUMEN_SetTimestampSource(fake_clock);
    desc = descriptor(3, nullptr);
    LUMEN_SharedLibraryRegistrationCallbackV2(desc.data());
    /* The thread's buffer comes from the host whether or not the slot was learned before. */
    slot_value = nullptr;
    next_buffer = buffer;
    ASSERT_EQ(LUMEN_GetThreadBuffer(), (void *)buffer);
    ASSERT_EQ(buffer->header.busy, 0);
  }
  void TearDown() override {
    slot_value = nullptr;
    next_buffer = nullptr;
    LUMEN_SetTimestampSource(nullptr);
    free(buffer);
  }
  const uint8_t *area() const { return buffer->area; }
  size_t used() const { return (size_t)(buffer->header.write_ptr - buffer->area); }
  std::string bytes(size_t from, size_t to) const {
    return std::string((const char *)area() + from, to - from);
  }
};

TEST(EventLogUnregistered, LoggingBeforeRegistrationWritesNothing) {
  /* Registration is process-wide and cannot be undone, so this runs in a fresh process. */
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HostBuffer *b = (HostBuffer *)calloc(1, sizeof(HostBuffer));
        next_buffer = b;
        slot_value = b;
        LUMEN_LogString("GSWITCH", "x");
        bool untouched = b->header.write_ptr == nullptr && b->area[0] == 0 && create_calls == 0;
        std::_Exit(untouched && LUMEN_GetThreadBuffer() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EventLog, SwitchRecordLayout) {
  EXPECT_EQ(LUMEN_GetSharedLibraryLoggingVersion(), 4);
  LUMEN_LogString("GSWITCH", "SampleGSwitch on: Compiled In");
  std::string expected = le(0x100) + "GSWI" + std::string("TCH\0", 4) +
                         units("SampleGSwitch on: Compiled In") + le(32 * 65536 + 8) + le(4);
  ASSERT_EQ(expected.size(), 52u);
  ASSERT_EQ(used(), 52u);
  EXPECT_EQ(bytes(0, 52), expected);
  EXPECT_EQ(buffer->header.busy, 0);
  EXPECT_EQ(last_getter_index, host_slot_index);
  EXPECT_EQ(query_calls, 1) << "the host's slot is learned once per process";
}

TEST_F(EventLog, TagAndTextPackingAndCutting) {
  struct Case {
    int tag_length;      /* bytes of 'T' */
    int text_length;     /* bytes of 'x'; -1 for a null text */
    uint32_t tag_bytes;  /* T */
    uint32_t text_bytes; /* D */
  } cases[] = {
      {7, 29, 8, 32},
      {0, 0, 4, 4},
      {3, -1, 4, 0},
      {4, 3, 8, 4},
      {252, 4, 256, 8},
      {255, 10, 256, 12},
      {300, 16383, 256, 16384},
      {1, 20000, 4, 16384},
      {256, 16384, 256, 16384},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("tag " + std::to_string(c.tag_length) + ", text " + std::to_string(c.text_length));
    buffer->header.write_ptr = buffer->area;
    memset(buffer->area, 0xEE, sizeof buffer->area);
    std::string tag(c.tag_length, 'T'), text(c.text_length < 0 ? 0 : c.text_length, 'x');
    LUMEN_LogString(tag.c_str(), c.text_length < 0 ? nullptr : text.c_str());
    size_t size = 4 + c.tag_bytes + c.text_bytes + 8;
    ASSERT_EQ(used(), size);
    EXPECT_EQ(word_at(area() + size - 8), c.text_bytes * 65536 + c.tag_bytes);
    EXPECT_EQ(word_at(area() + size - 4), 4u);
    /* Kept bytes, then zeros up to the end of the unit; a cut field ends in three bytes and a 0. */
    size_t kept_tag = std::min<size_t>(tag.size(), 255), kept_text = std::min<size_t>(text.size(), 16383);
    EXPECT_EQ(bytes(4, 4 + c.tag_bytes), tag.substr(0, kept_tag) + std::string(c.tag_bytes - kept_tag, '\0'));
    if (c.text_length >= 0) {
      EXPECT_EQ(bytes(4 + c.tag_bytes, 4 + c.tag_bytes + c.text_bytes),
                text.substr(0, kept_text) + std::string(c.text_bytes - kept_text, '\0'));
    }
    EXPECT_EQ(area()[size], 0xEE) << "nothing is written past the kind word";
  }
}

TEST_F(EventLog, HighHalfChangeWritesTimeStampRecordBetween) {
  fake_now = 0x0000000700000010ull;
  LUMEN_LogString("A", "a");
  fake_now = 0x0000000800000020ull;
  LUMEN_LogString("B", "b");
  fake_now = 0x0000000800000030ull;
  LUMEN_LogString("C", "c");
  std::string a = le(0x10) + units("A") + units("a") + le(4 * 65536 + 4) + le(4);
  std::string b = le(0x20) + units("B") + units("b") + le(4 * 65536 + 4) + le(4);
  std::string c = le(0x30) + units("C") + units("c") + le(4 * 65536 + 4) + le(4);
  std::string expected = a + le(7) + le(3) + b + c;
  ASSERT_EQ(used(), expected.size());
  EXPECT_EQ(bytes(0, used()), expected);
  EXPECT_EQ(buffer->header.tsc_high, 8u);

  /* The host's reader rebuilds the full counter from the time-stamp records. */
  std::vector<CliLogRecord> records = cli_log_decode(&buffer->header);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].time, 0x0000000700000010ull);
  EXPECT_EQ(records[1].time, 0x0000000800000020ull);
  EXPECT_EQ(records[2].time, 0x0000000800000030ull);
  EXPECT_EQ(records[2].tag, "C");
}

TEST_F(EventLog, WrapOnlyWhenBeyondTheLimit) {
  struct Case {
    size_t write_at; /* offset of write_ptr before the record */
    bool wraps;
  } cases[] = {{AREA - 4, false}, {AREA, false}, {AREA + 1, true}, {AREA + 200, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.write_at);
    buffer->header.write_ptr = buffer->area + c.write_at;
    buffer->header.wrap_end = nullptr;
    LUMEN_LogString("W", "w");
    size_t begins = c.wraps ? 0 : c.write_at;
    EXPECT_EQ(used(), begins + 20);
    EXPECT_EQ(word_at(area() + begins), 0x100u);
    EXPECT_EQ(buffer->header.wrap_end, c.wraps ? buffer->area + c.write_at : nullptr);
  }
}

TEST_F(EventLog, ReaderKeepsTheOlderLapAfterWrap) {
  buffer->header.wrap_limit = buffer->area + 100;
  /* Each record is 20 bytes: six fit in the first lap (the last begins at 100), then two more. */
  for (int i = 0; i < 8; i++)
    LUMEN_LogString("T", ("r" + std::to_string(i)).c_str());
  EXPECT_EQ(buffer->header.wrap_end, buffer->area + 120);
  EXPECT_EQ(used(), 40u);
  std::vector<std::string> texts;
  for (const CliLogRecord &r : cli_log_decode(&buffer->header))
    texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"r2", "r3", "r4", "r5", "r6", "r7"}));
}

TEST_F(EventLog, RecordWhileBusyIsDroppedAndErrorCodeKept) {
  LUMEN_LogString("first", "1");
  size_t before = used();
  std::string content = bytes(0, before + 64);
  buffer->header.busy = 1;
  plat_set_last_error(1234);
  LUMEN_LogString("second", "2");
  EXPECT_EQ(plat_get_last_error(), 1234u);
  EXPECT_EQ(used(), before);
  EXPECT_EQ(bytes(0, before + 64), content);
  EXPECT_EQ(buffer->header.busy, 1) << "the byte belongs to the record already under way";

  buffer->header.busy = 0;
  plat_set_last_error(4321);
  LUMEN_LogString("third", "3");
  EXPECT_EQ(plat_get_last_error(), 4321u);
  EXPECT_GT(used(), before);
}

TEST_F(EventLog, ErrnoKeptAcrossBufferCreation) {
  slot_value = nullptr; /* the thread has no buffer: the host is asked for one */
  errno_set_by_host = EBADF;
  errno = ERANGE;
  int calls = create_calls;
  EXPECT_EQ(LUMEN_GetThreadBuffer(), (void *)buffer);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(create_calls, calls + 1);

  slot_value = nullptr;
  errno = ERANGE;
  LUMEN_LogString("created", "on the first record");
  errno_set_by_host = 0;
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(word_at(area() + used() - 4), 4u);

  /* A host without a buffer to give: the record is dropped. */
  slot_value = nullptr;
  next_buffer = nullptr;
  size_t before = used();
  LUMEN_LogString("none", "x");
  EXPECT_EQ(used(), before);
}

TEST_F(EventLog, WriterReplacementOnlyFromVersionThree) {
  struct Case {
    uint8_t version;
    bool replaced;
  } cases[] = {{2, false}, {3, true}, {4, true}, {2, false}};
  /* The last row follows a version-4 descriptor: a later, older descriptor takes the writer back. */
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    std::vector<uint8_t> d = descriptor(c.version, host_write_record);
    LUMEN_SharedLibraryRegistrationCallbackV2(d.data());
    replacement = {};
    size_t before = used();
    int value = 5;
    LUMEN_WriteRecord("tag", &value, 6, 9);
    EXPECT_EQ(replacement.calls, c.replaced ? 1 : 0);
    EXPECT_EQ(used(), before + (c.replaced ? 0 : 20));
    if (c.replaced) {
      EXPECT_STREQ(replacement.tag, "tag");
      EXPECT_EQ(replacement.data, (const void *)&value);
      EXPECT_EQ(replacement.kind, 6u);
      EXPECT_EQ(replacement.extra, 9u);
    }
  }
  LUMEN_SharedLibraryRegistrationCallbackV2(desc.data());
}

TEST_F(EventLog, OtherKindLayoutsAndTheirReading) {
  uint64_t value = 0x1122334455667788ull;
  /* The value kinds read 4 or 8 bytes of data; the text kinds read data as a text. */
  char text[9];
  memcpy(text, &value, 8);
  text[8] = '\0';
  const std::string packed_text = units(std::string(text, 8));
  struct Case {
    uint32_t kind;
    uint32_t extra;
    bool text_kind;
    std::string bytes;   /* after the time stamp */
    uint64_t read_value; /* what the reader gives back as the value */
  } cases[] = {
      {6, 0, false, units("tg") + le(0x55667788) + le(4) + le(6), 0x55667788},
      {11, 0, false, units("tg") + le(0x55667788) + le(4) + le(11), 0x55667788},
      {12, 0, false, units("tg") + le(0x55667788) + le(0x11223344) + le(4) + le(12), value},
      {17, 0, false, units("tg") + le(0x55667788) + le(0x11223344) + le(4) + le(17), value},
      {20, 0, false, le(0x55667788) + le(20), 0x55667788},
      {21, 0, false, le(0x55667788) + le(21), 0x55667788},
      {18, 3, true, units("tg") + packed_text + le(12 * 65536 + 4) + le(3) + le(18), 3},
      {19, 9, true, units("tg") + packed_text + le(12 * 65536 + 4) + le(9) + le(19), 9},
      {5, 3, true, units("tg") + packed_text + le(12 * 65536 + 4) + le(5), 0},
      {22, 3, true, units("tg") + packed_text + le(12 * 65536 + 4) + le(22), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    buffer->header.write_ptr = buffer->area;
    LUMEN_WriteRecord("tg", c.text_kind ? (const void *)text : (const void *)&value, c.kind, c.extra);
    ASSERT_EQ(used(), 4 + c.bytes.size());
    EXPECT_EQ(bytes(4, used()), c.bytes);
    std::vector<CliLogRecord> records = cli_log_decode(&buffer->header);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, c.kind);
    EXPECT_EQ(records[0].time, fake_now);
    EXPECT_EQ(records[0].tag, c.kind == 20 || c.kind == 21 ? "" : "tg");
    if (c.text_kind) {
      EXPECT_EQ(records[0].text, std::string(text));
    }
    EXPECT_EQ(records[0].value, c.read_value);
  }
  /* Kind 3 is the writer's own time-stamp record; a caller's would derail the reader. */
  buffer->header.write_ptr = buffer->area;
  LUMEN_WriteRecord("tg", text, 3, 0);
  EXPECT_EQ(used(), 0u);
}

TEST_F(EventLog, ProcessorCounterStampsTheRecord) {
  LUMEN_SetTimestampSource(nullptr);
  buffer->header.tsc_high = 0;
  uint64_t before = plat_timestamp_counter();
  LUMEN_LogString("now", "t");
  uint64_t after = plat_timestamp_counter();
  std::vector<CliLogRecord> records = cli_log_decode(&buffer->header);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_GE(records[0].time, before);
  EXPECT_LE(records[0].time, after);
  EXPECT_EQ(buffer->header.tsc_high, (uint32_t)(records[0].time >> 32));
}

TEST(EventLogReader, StopsAtBytesThatAreNotRecords) {
  /* A size word claiming more than lies below it ends the walk instead of reading outside. */
  alignas(8) uint8_t area[64] = {};
  std::string junk = le(0) + le(0xFFFF0010) + le(4);
  memcpy(area, junk.data(), junk.size());
  LUMEN_ThreadBuffer header{};
  header.start = area;
  header.write_ptr = area + junk.size();
  header.wrap_limit = area + 32;
  EXPECT_TRUE(cli_log_decode(&header).empty());
  header.write_ptr = area + 2; /* too short for even a kind word */
  EXPECT_TRUE(cli_log_decode(&header).empty());
}

} // namespace
