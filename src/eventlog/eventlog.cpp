/*
** The event log writer: learns the host's functions from its registration descriptor and
** lays tagged, time-stamped records out in the host's per-thread buffers, byte for byte.
*/
#include "eventlog/eventlog.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

static_assert(offsetof(LUMEN_ThreadBuffer, write_ptr) == 0);
static_assert(offsetof(LUMEN_ThreadBuffer, busy) == 8);
static_assert(offsetof(LUMEN_ThreadBuffer, start) == 16);
static_assert(offsetof(LUMEN_ThreadBuffer, wrap_limit) == 24);
static_assert(offsetof(LUMEN_ThreadBuffer, tsc_high) == 32);
static_assert(offsetof(LUMEN_ThreadBuffer, wrap_end) == 40);

typedef void *(*CreateThreadBufferFn)(void);
typedef void (*QueryThreadSlotFn)(uint32_t **index, LUMEN_SlotGetter *getter);
typedef void (*ReleaseFn)(void *block);
typedef void *(*AllocateFn)(uint64_t count, uint64_t size);
typedef void (*WriteRecordFn)(const char *tag, const void *data, uint32_t kind, uint32_t extra);

/* Descriptor offsets. A host older than version 3 may hand over a shorter descriptor, so
** every field is read on its own and the field at 56 only for version 3 or more. */
constexpr size_t DESC_CREATE = 8;
constexpr size_t DESC_QUERY_SLOT = 16;
constexpr size_t DESC_HOOK_FLAG = 24;
constexpr size_t DESC_RELEASE = 32;
constexpr size_t DESC_ALLOCATE = 40;
constexpr size_t DESC_WRITE_RECORD = 56;
constexpr uint8_t DESC_VERSION_WITH_WRITER = 3;

struct EventLogState {
  CreateThreadBufferFn create_thread_buffer; /* null until registered */
  QueryThreadSlotFn query_thread_slot;
  uint8_t *hook_flag; /* kept for the host's hooks; never written here */
  ReleaseFn release;  /* kept; never called here */
  AllocateFn allocate;
  WriteRecordFn write_record; /* null: the library's own writer */
  uint32_t *slot_index;       /* the host's thread-slot index, once learned */
  LUMEN_SlotGetter slot_getter;
  bool slot_learned;
};

static EventLogState state;
/* The slot is learned once, by whichever thread makes the first buffer; slot_learned is
** published last, so a thread that sees it set sees the index and the getter too. */
static uint64_t (*timestamp_source)(void) = plat_timestamp_counter;

template <typename T> static T read_field(const unsigned char *descriptor, size_t offset) {
  T value;
  memcpy(&value, descriptor + offset, sizeof value);
  return value;
}

void LUMEN_Register(const void *descriptor) {
  if (!descriptor) return;
  const unsigned char *d = (const unsigned char *)descriptor;
  state.create_thread_buffer = read_field<CreateThreadBufferFn>(d, DESC_CREATE);
  state.query_thread_slot = read_field<QueryThreadSlotFn>(d, DESC_QUERY_SLOT);
  state.hook_flag = read_field<uint8_t *>(d, DESC_HOOK_FLAG);
  state.release = read_field<ReleaseFn>(d, DESC_RELEASE);
  state.allocate = read_field<AllocateFn>(d, DESC_ALLOCATE);
  /* A re-registration replaces every stored function, so an older descriptor also takes
  ** back a writer that an earlier one installed. */
  state.write_record =
      d[0] >= DESC_VERSION_WITH_WRITER ? read_field<WriteRecordFn>(d, DESC_WRITE_RECORD) : nullptr;
}

void LUMEN_SetTimestampSource(uint64_t (*source)(void)) {
  timestamp_source = source ? source : plat_timestamp_counter;
}

LUMEN_ThreadBuffer *LUMEN_CreateThreadBuffer(void) {
  if (!state.create_thread_buffer) return nullptr;
  int saved_errno = errno;
  LUMEN_ThreadBuffer *buffer = (LUMEN_ThreadBuffer *)state.create_thread_buffer();
  if (buffer && !std::atomic_ref<bool>(state.slot_learned).load(std::memory_order_acquire) &&
      state.query_thread_slot) {
    PlatLockHold hold(PLAT_LOCK_EVENT_LOG_SLOT);
    if (!state.slot_learned) {
      uint32_t *index = nullptr;
      LUMEN_SlotGetter getter = nullptr;
      state.query_thread_slot(&index, &getter);
      state.slot_index = index;
      state.slot_getter = getter;
      std::atomic_ref<bool>(state.slot_learned).store(true, std::memory_order_release);
    }
  }
  errno = saved_errno;
  return buffer;
}

/* The buffer the host's thread slot holds for the calling thread, or null. */
static LUMEN_ThreadBuffer *lookup_thread_buffer(void) {
  if (!std::atomic_ref<bool>(state.slot_learned).load(std::memory_order_acquire) || !state.slot_index)
    return nullptr;
  uint32_t index = *state.slot_index;
  void *buffer = state.slot_getter ? state.slot_getter(index) : plat_tls_get(index);
  return (LUMEN_ThreadBuffer *)buffer;
}

void *LUMEN_GetThreadBuffer(void) {
  LUMEN_ThreadBuffer *buffer = lookup_thread_buffer();
  if (buffer) return buffer;
  buffer = LUMEN_CreateThreadBuffer();
  if (buffer) buffer->busy = 0;
  return buffer;
}

/* Little-endian 32-bit word at p, whatever the alignment; gives the position after it. */
static uint8_t *put_word(uint8_t *p, uint32_t value) {
  uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
  memcpy(p, bytes, 4);
  return p + 4;
}

static uint8_t *put_word64(uint8_t *p, uint64_t value) {
  p = put_word(p, (uint32_t)value);
  return put_word(p, (uint32_t)(value >> 32));
}

LUMEN_ThreadBuffer *LUMEN_BeginRecord(void) {
  uint32_t saved_error = plat_get_last_error();
  LUMEN_ThreadBuffer *buffer = lookup_thread_buffer();
  if (buffer && buffer->busy) {
    /* A record reported from inside the writer itself: drop it. */
    plat_set_last_error(saved_error);
    return nullptr;
  }
  if (!buffer) buffer = LUMEN_CreateThreadBuffer();
  if (!buffer) {
    plat_set_last_error(saved_error);
    return nullptr;
  }
  buffer->busy = 1;
  if (buffer->write_ptr > buffer->wrap_limit) {
    buffer->wrap_end = buffer->write_ptr;
    buffer->write_ptr = buffer->start;
  }
  uint64_t now = timestamp_source();
  uint32_t high = (uint32_t)(now >> 32);
  if (high != buffer->tsc_high) {
    uint8_t *p = put_word(buffer->write_ptr, buffer->tsc_high);
    buffer->write_ptr = put_word(p, LUMEN_KIND_TSC_HIGH);
    buffer->tsc_high = high;
  }
  put_word(buffer->write_ptr, (uint32_t)now);
  plat_set_last_error(saved_error);
  return buffer;
}

/* Copies text in 4-byte units, cut to at most limit bytes; the unit holding the terminator
** is the last and is zero-filled past it. Gives the position after the last unit. */
static uint8_t *put_packed(uint8_t *p, const char *text, uint32_t limit) {
  uint32_t length = 0;
  while (length < limit && text[length] != '\0')
    length++;
  uint32_t packed = (length / 4 + 1) * 4;
  memcpy(p, text, length);
  memset(p + length, 0, packed - length);
  return p + packed;
}

void LUMEN_WriteRecordLocal(const char *tag, const void *data, uint32_t kind, uint32_t extra) {
  /* Kind 3 belongs to the writer: a caller's record of that kind would be read back as a
  ** time-stamp record and derail the host's reader, so it is not written. */
  if (kind == LUMEN_KIND_TSC_HIGH) return;
  LUMEN_ThreadBuffer *buffer = LUMEN_BeginRecord();
  if (!buffer) return;
  uint8_t *p = buffer->write_ptr + 4; /* past the time stamp */
  LumenLayout layout = lumen_layout(kind);
  if (layout == LUMEN_LAYOUT_VALUE) {
    uint32_t value = 0;
    if (data) memcpy(&value, data, 4);
    p = put_word(p, value);
  } else {
    uint8_t *tag_begin = p;
    p = put_packed(p, tag ? tag : "", LUMEN_TAG_MAX);
    uint32_t tag_bytes = (uint32_t)(p - tag_begin);
    if (layout == LUMEN_LAYOUT_INT32) {
      uint32_t value = 0;
      if (data) memcpy(&value, data, 4);
      p = put_word(p, value);
      p = put_word(p, tag_bytes);
    } else if (layout == LUMEN_LAYOUT_INT64) {
      uint64_t value = 0;
      if (data) memcpy(&value, data, 8);
      p = put_word64(p, value);
      p = put_word(p, tag_bytes);
    } else {
      uint8_t *text_begin = p;
      if (data) p = put_packed(p, (const char *)data, LUMEN_TEXT_MAX);
      uint32_t text_bytes = (uint32_t)(p - text_begin);
      p = put_word(p, text_bytes * 65536u + tag_bytes);
      if (layout == LUMEN_LAYOUT_TEXT_DEPTH) p = put_word(p, extra);
    }
  }
  p = put_word(p, kind);
  buffer->write_ptr = p;
  buffer->busy = 0;
}

void LUMEN_WriteRecord(const char *tag, const void *data, uint32_t kind, uint32_t extra) {
  if (state.write_record) {
    state.write_record(tag, data, kind, extra);
    return;
  }
  LUMEN_WriteRecordLocal(tag, data, kind, extra);
}

void LUMEN_LogString(const char *tag, const char *text) {
  LUMEN_WriteRecord(tag, text, LUMEN_KIND_TEXT, 0);
}
