/*
** The host's event log: per-thread record buffers registered with the library through a
** version-3 descriptor, and the reader that walks the records back from write_ptr.
*/
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "cli.h"

namespace {

/* The buffer header both sides agree on; the record area follows it in the same block. */
struct HostThreadBuffer {
  uint8_t *write_ptr;
  uint8_t busy;
  uint8_t unused9[7];
  uint8_t *start;
  uint8_t *wrap_limit;
  uint32_t tsc_high;
  uint32_t unused36;
  uint8_t *wrap_end;
};
static_assert(offsetof(HostThreadBuffer, write_ptr) == 0);
static_assert(offsetof(HostThreadBuffer, busy) == 8);
static_assert(offsetof(HostThreadBuffer, start) == 16);
static_assert(offsetof(HostThreadBuffer, wrap_limit) == 24);
static_assert(offsetof(HostThreadBuffer, tsc_high) == 32);
static_assert(offsetof(HostThreadBuffer, wrap_end) == 40);

typedef void *(*SlotGetter)(uint32_t index);

/* The registration descriptor of version 3: the library copies the fields it needs. */
struct HostRegistration {
  uint8_t version;
  uint8_t unused1[7];
  void *(*create_thread_buffer)(void);
  void (*query_thread_slot)(uint32_t **index, SlotGetter *getter);
  uint8_t *hook_flag;
  void (*release)(void *block);
  void *(*allocate)(uint64_t count, uint64_t size);
  void *unused48;
  void (*write_record)(const char *tag, const void *data, uint32_t kind, uint32_t extra);
};
static_assert(offsetof(HostRegistration, create_thread_buffer) == 8);
static_assert(offsetof(HostRegistration, query_thread_slot) == 16);
static_assert(offsetof(HostRegistration, hook_flag) == 24);
static_assert(offsetof(HostRegistration, release) == 32);
static_assert(offsetof(HostRegistration, allocate) == 40);
static_assert(offsetof(HostRegistration, write_record) == 56);

/* Records never begin past the area; the slack behind it holds the largest record the
** library writes (a time-stamp record and a text record with the longest tag and text:
** 16,664 bytes) with room to spare. */
constexpr size_t AREA_BYTES = 1u << 20;
constexpr size_t SLACK_BYTES = 32u << 10;

std::mutex buffers_lock;
std::vector<HostThreadBuffer *> all_buffers; /* every buffer made, oldest first; never freed */
uint8_t hook_flag_byte;
bool slot_ready;
uint32_t slot_index; /* a TLS index on Windows, a pthread key elsewhere */

void *slot_get(void) {
#if defined(_WIN32)
  return TlsGetValue((DWORD)slot_index);
#else
  return pthread_getspecific((pthread_key_t)slot_index);
#endif
}

void slot_set(void *value) {
#if defined(_WIN32)
  TlsSetValue((DWORD)slot_index, value);
#else
  pthread_setspecific((pthread_key_t)slot_index, value);
#endif
}

bool slot_make(void) {
#if defined(_WIN32)
  DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return false;
  slot_index = (uint32_t)index;
#else
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return false;
  static_assert(sizeof key <= sizeof slot_index);
  slot_index = (uint32_t)key;
#endif
  return true;
}

void *host_create_thread_buffer(void) {
  if (!slot_ready) return nullptr;
  if (void *existing = slot_get()) return existing;
  HostThreadBuffer *buffer =
      (HostThreadBuffer *)calloc(1, sizeof(HostThreadBuffer) + AREA_BYTES + SLACK_BYTES);
  if (!buffer) return nullptr;
  buffer->start = (uint8_t *)(buffer + 1);
  buffer->write_ptr = buffer->start;
  buffer->wrap_limit = buffer->start + AREA_BYTES;
  slot_set(buffer);
  std::lock_guard<std::mutex> hold(buffers_lock);
  all_buffers.push_back(buffer);
  return buffer;
}

/* The library reads the slot with the system's own thread-local lookup, so no getter. */
void host_query_thread_slot(uint32_t **index, SlotGetter *getter) {
  *index = &slot_index;
  *getter = nullptr;
}

void host_release(void *block) {
  free(block);
}
void *host_allocate(uint64_t count, uint64_t size) {
  return calloc((size_t)count, (size_t)size);
}

HostRegistration registration = {3,
                                 {},
                                 host_create_thread_buffer,
                                 host_query_thread_slot,
                                 &hook_flag_byte,
                                 host_release,
                                 host_allocate,
                                 nullptr,
                                 nullptr};

/* The little-endian word that begins back bytes before pos, or false when that lies
** below low (offsets are compared, so no pointer is formed outside the area). */
bool word_back(const uint8_t *low, const uint8_t *pos, size_t back, uint32_t *value) {
  if ((size_t)(pos - low) < back) return false;
  const uint8_t *at = pos - back;
  *value = (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
  return true;
}

/* The zero-terminated text of a packed field of bytes bytes. */
std::string unpack(const uint8_t *at, uint32_t bytes) {
  uint32_t length = 0;
  while (length < bytes && at[length] != 0)
    length++;
  return std::string((const char *)at, length);
}

/* How a record of each kind is laid out after its time stamp: the library's writer and this
** reader share these layouts. */
enum RecordLayout { TEXT, TEXT_DEPTH, INT32, INT64, VALUE, TIME_HIGH };

RecordLayout record_layout(uint32_t kind) {
  if (kind == 3) return TIME_HIGH; /* 8 bytes, no time stamp: the previous high half, kind */
  if (kind >= 6 && kind <= 11) return INT32;
  if (kind >= 12 && kind <= 17) return INT64;
  if (kind == 18 || kind == 19) return TEXT_DEPTH;
  if (kind == 20 || kind == 21) return VALUE;
  return TEXT;
}

/* Walks the records that end at end back to low, newest first, appending them to out.
** high holds the counter's high half at end and, afterwards, at the first record read.
** A record is only read when it lies wholly at or above low. */
void walk_back(const uint8_t *low, const uint8_t *end, uint32_t *high, std::vector<CliLogRecord> *out) {
  const uint8_t *pos = end;
  uint32_t kind;
  while (word_back(low, pos, 4, &kind)) {
    CliLogRecord record;
    record.kind = kind;
    uint32_t word = 0, upper = 0, size = 0, tag_bytes = 0, text_bytes = 0;
    size_t length;
    RecordLayout layout = record_layout(kind);
    if (layout == TIME_HIGH) {
      if (!word_back(low, pos, 8, &word)) return;
      *high = word; /* the records before this one belong to the older high half */
      pos -= 8;
      continue;
    } else if (layout == VALUE) {
      if (!word_back(low, pos, 8, &word)) return;
      record.value = word;
      length = 12;
    } else if (layout == INT32) {
      if (!word_back(low, pos, 8, &tag_bytes) || !word_back(low, pos, 12, &word)) return;
      record.value = word;
      length = (size_t)tag_bytes + 16;
    } else if (layout == INT64) {
      if (!word_back(low, pos, 8, &tag_bytes) || !word_back(low, pos, 12, &upper) ||
          !word_back(low, pos, 16, &word))
        return;
      record.value = (uint64_t)upper << 32 | word;
      length = (size_t)tag_bytes + 20;
    } else {
      size_t trailer = 8;
      if (layout == TEXT_DEPTH) {
        if (!word_back(low, pos, 8, &word)) return;
        record.value = word; /* the nesting depth */
        trailer = 12;
      }
      if (!word_back(low, pos, trailer, &size)) return;
      tag_bytes = size & 0xFFFF;
      text_bytes = size >> 16;
      length = 4 + (size_t)tag_bytes + text_bytes + trailer;
      record.has_text = text_bytes != 0;
    }
    uint32_t stamp;
    if (!word_back(low, pos, length, &stamp)) return; /* reaches below low: overwritten, or not a record */
    const uint8_t *begin = pos - length;
    record.time = (uint64_t)*high << 32 | stamp;
    if (layout != VALUE) {
      record.tag = unpack(begin + 4, tag_bytes);
      if (record.has_text) record.text = unpack(begin + 4 + tag_bytes, text_bytes);
    }
    out->push_back(record);
    pos = begin;
  }
}

HostThreadBuffer *calling_thread_buffer(void) {
  return slot_ready ? (HostThreadBuffer *)slot_get() : nullptr;
}

} // namespace

std::vector<CliLogRecord> cli_log_decode(const void *buffer) {
  std::vector<CliLogRecord> records;
  if (!buffer) return records;
  HostThreadBuffer header;
  memcpy(&header, buffer, sizeof header);
  if (!header.start || header.write_ptr < header.start) return records;
  uint32_t high = header.tsc_high;
  walk_back(header.start, header.write_ptr, &high, &records);
  /* After a wrap, the older lap survives from the current write_ptr up to wrap_end; its
  ** records belong to the high half in force when the newer lap began. */
  if (header.wrap_end && header.wrap_end > header.write_ptr)
    walk_back(header.write_ptr, header.wrap_end, &high, &records);
  std::vector<CliLogRecord> oldest_first(records.rbegin(), records.rend());
  return oldest_first;
}

void cli_log_attach(const CliLibrary &lib) {
  if (!lib.log_register) return;
  if (!slot_ready) slot_ready = slot_make();
  if (!slot_ready) return;
  lib.log_register(&registration);
}

std::vector<CliLogRecord> cli_log_records(void) {
  return cli_log_decode(calling_thread_buffer());
}

void cli_log_clear(void) {
  HostThreadBuffer *buffer = calling_thread_buffer();
  if (!buffer) return;
  buffer->write_ptr = buffer->start;
  buffer->wrap_end = nullptr;
}

void cli_log_print(FILE *out) {
  std::vector<HostThreadBuffer *> buffers;
  {
    std::lock_guard<std::mutex> hold(buffers_lock);
    buffers = all_buffers;
  }
  for (HostThreadBuffer *buffer : buffers) {
    for (const CliLogRecord &record : cli_log_decode(buffer)) {
      if (record.kind != 4) continue; /* only the library's text messages are printed */
      std::string line = record.tag + ": " + record.text;
      if (record.text.empty() || record.text.back() != '\n') line += '\n'; /* the message's own end */
      fwrite(line.data(), 1, line.size(), out); /* one line, one write on an unbuffered stream */
    }
  }
  fflush(out);
}
