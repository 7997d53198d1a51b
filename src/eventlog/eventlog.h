/*
** The event log: tagged, time-stamped records written into the host's per-thread buffers,
** found through the descriptor the host registers. Without registration nothing is written.
*/
#ifndef CPUDETECT_EVENTLOG_EVENTLOG_H
#define CPUDETECT_EVENTLOG_EVENTLOG_H

#include <cstdint>

/* The host's thread-buffer header, at the offsets the host's reader shares. The record
** area lies wherever start points; the host leaves room behind wrap_limit for the largest
** record (LUMEN_RECORD_MAX bytes), since only a record's beginning is tested against it. */
struct LUMEN_ThreadBuffer {
  uint8_t *write_ptr; /* where the next record begins */
  uint8_t busy;       /* 1 while a record is being written on this thread */
  uint8_t unused9[7];
  uint8_t *start;      /* first byte of the record area */
  uint8_t *wrap_limit; /* a record never begins beyond this position */
  uint32_t tsc_high;   /* high half of the counter the latest records belong to */
  uint32_t unused36;
  uint8_t *wrap_end; /* write_ptr at the moment of the last wrap */
};

/* Thread-slot getter a host may hand over instead of the system's thread-local lookup. */
typedef void *(*LUMEN_SlotGetter)(uint32_t index);

constexpr uint32_t LUMEN_KIND_TSC_HIGH = 3;
constexpr uint32_t LUMEN_KIND_TEXT = 4;

/* How a record of each kind is laid out after its time stamp. The host's reader walks the
** log back from its end by these layouts, so they are the protocol, not a choice here. */
enum LumenLayout : uint8_t {
  LUMEN_LAYOUT_TEXT,       /* tag, text, size word (text bytes << 16 | tag bytes), kind */
  LUMEN_LAYOUT_TEXT_DEPTH, /* as a text record, with a nesting depth before the kind */
  LUMEN_LAYOUT_INT32,      /* tag, 32-bit value, tag bytes, kind */
  LUMEN_LAYOUT_INT64,      /* tag, 64-bit value, tag bytes, kind */
  LUMEN_LAYOUT_VALUE       /* no tag: a 32-bit value, kind */
};

constexpr LumenLayout lumen_layout(uint32_t kind) {
  if (kind >= 6 && kind <= 11) return LUMEN_LAYOUT_INT32;
  if (kind >= 12 && kind <= 17) return LUMEN_LAYOUT_INT64;
  if (kind == 18 || kind == 19) return LUMEN_LAYOUT_TEXT_DEPTH;
  if (kind == 20 || kind == 21) return LUMEN_LAYOUT_VALUE;
  return LUMEN_LAYOUT_TEXT;
}
constexpr uint32_t LUMEN_TAG_MAX = 255;    /* longest tag kept, in bytes */
constexpr uint32_t LUMEN_TEXT_MAX = 16383; /* longest text kept, in bytes */
/* A kind-3 record, then the longest text record: time stamp, tag, text, size, kind. */
constexpr uint32_t LUMEN_RECORD_MAX = 8 + 4 + 256 + 16384 + 12;

/* The event-log protocol version this writer speaks. */
constexpr int LUMEN_LOGGING_VERSION = 4;

/* Learns the host's functions from its registration descriptor; null is ignored. A later
** registration replaces every function an earlier one gave. */
void LUMEN_Register(const void *descriptor);

/* Writes one kind-4 tagged text record for the calling thread. */
void LUMEN_LogString(const char *tag, const char *text);
void LUMEN_WriteRecord(const char *tag, const void *data, uint32_t kind, uint32_t extra);
/* The calling thread's buffer, created through the host when there is none; or null. */
void *LUMEN_GetThreadBuffer(void);

/* Asks the host for the calling thread's buffer, learning the host's thread slot on the
** first success; null when nothing is registered or the host has none. errno is kept. */
LUMEN_ThreadBuffer *LUMEN_CreateThreadBuffer(void);
/* Finds or creates the thread's buffer, marks it busy, handles wrap and the counter's high
** half and stores the time stamp. Null (record dropped) when there is no buffer or the
** thread is already inside a record. Leaves the thread's last system error code as it was. */
LUMEN_ThreadBuffer *LUMEN_BeginRecord(void);
/* The library's own record writer, used when the host registered none. */
void LUMEN_WriteRecordLocal(const char *tag, const void *data, uint32_t kind, uint32_t extra);

/* Replaces the time-stamp source (tests drive the counter's high half with it); null
** restores the processor's counter. */
void LUMEN_SetTimestampSource(uint64_t (*source)(void));

#endif
