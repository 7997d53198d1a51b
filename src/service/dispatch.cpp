/*
** The JSON-RPC 2.0 layer: the method table (a binary tree keyed by method name, built by
** InitCpuDetect and only read afterwards), the request envelope checks and the response
** texts. Requests may come from any number of threads at once: each thread has its own
** request arena and last response, found through a thread-local pointer.
*/
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "service/service.h"
#include "support/memory.h"
#include "support/messages.h"

/* ---- method table --------------------------------------------------------------------- */

struct JrMethodNode {
  char *name;            /* owned copy, compared byte for byte */
  MethodHandler handler; /* the bound handler */
  JrMethodNode *left;    /* names ordered before this one */
  JrMethodNode *right;   /* names ordered after this one */
  uint64_t length;       /* bytes of the name */
};

/* Slots of the table's index by a name's length and first byte. */
constexpr uint32_t JR_SHAPES = 32;

struct JrMethodTable {
  JrMethodNode *root; /* null while the table is empty */
  /* The first node bound of each shape (JrShape), or null: most lookups find their method
  ** there with one comparison; any other name is looked up in the tree. Nodes are never
  ** removed before the whole table goes, so an entry stays valid while the table lives. */
  const JrMethodNode *by_shape[JR_SHAPES];
};

static inline uint32_t JrShape(uint64_t length, unsigned char first) {
  return (uint32_t)((length * 7 + first) % JR_SHAPES);
}

/* Fixed after start-up: null until InitCpuDetect builds it, only read afterwards. */
static JrMethodTable *jr_method_table = nullptr;

/* What one thread keeps between its requests. */
struct JrThreadState {
  GenArena arena;      /* the request arena; its first chunk is kept for the next request */
  TextBuffer response; /* the thread's last response, valid until its next request */
};

/* Per thread: the calling thread's state, or null before its first request. */
static PLAT_THREAD_LOCAL JrThreadState *jr_thread = nullptr;

/* Bytes compared as unsigned values, so the order does not depend on char's signedness. */
static int JrCompareNames(const char *a, const char *b) {
  return strcmp(a, b);
}

/* Top-down splay, used while the table is built: brings the node with name, or the last node
** met on the way to where it would be, to the root. Gives the new root (null for an empty
** tree); *found tells whether the root holds name, which the walk has compared already. */
static JrMethodNode *JrSplay(JrMethodNode *root, const char *name, bool *found) {
  *found = false;
  if (!root) return nullptr;
  JrMethodNode header = {nullptr, nullptr, nullptr, nullptr, 0};
  JrMethodNode *left = &header;  /* rightmost node of the tree of smaller names */
  JrMethodNode *right = &header; /* leftmost node of the tree of larger names */
  for (;;) {
    int order = JrCompareNames(name, root->name);
    if (order < 0) {
      if (!root->left) break;
      if (JrCompareNames(name, root->left->name) < 0) {
        JrMethodNode *child = root->left; /* rotate right */
        root->left = child->right;
        child->right = root;
        root = child;
        if (!root->left) break;
      }
      right->left = root; /* link right */
      right = root;
      root = root->left;
    } else if (order > 0) {
      if (!root->right) break;
      if (JrCompareNames(name, root->right->name) > 0) {
        JrMethodNode *child = root->right; /* rotate left */
        root->right = child->left;
        child->left = root;
        root = child;
        if (!root->right) break;
      }
      left->right = root; /* link left */
      left = root;
      root = root->right;
    } else {
      *found = true;
      break;
    }
  }
  left->right = root->left; /* assemble */
  right->left = root->right;
  root->left = header.right;
  root->right = header.left;
  return root;
}

static void JrFreeNodes(JrMethodNode *node) {
  /* Iterative, so a table of any shape frees without deep recursion: each step rotates a
  ** left child up until the node has none, then frees it. */
  while (node) {
    if (node->left) {
      JrMethodNode *child = node->left;
      node->left = child->right;
      child->right = node;
      node = child;
    } else {
      JrMethodNode *next = node->right;
      gen_free(node->name);
      gen_free(node);
      node = next;
    }
  }
}

void JrNewMethodTable(void) {
  JrClearMethodTable();
  jr_method_table = (JrMethodTable *)gen_calloc(1, sizeof(JrMethodTable));
}

void JrClearMethodTable(void) {
  if (!jr_method_table) return;
  JrFreeNodes(jr_method_table->root);
  gen_free(jr_method_table);
  jr_method_table = nullptr;
}

void JrRegisterMethod(const char *name, MethodHandler handler) {
  if (!name) return;
  if (!jr_method_table) JrNewMethodTable();
  bool found = false;
  JrMethodNode *root = JrSplay(jr_method_table->root, name, &found);
  if (found) {
    root->handler = handler;
    jr_method_table->root = root;
    return;
  }
  JrMethodNode *node = (JrMethodNode *)gen_calloc(1, sizeof(JrMethodNode));
  size_t length = strlen(name);
  node->name = (char *)gen_calloc(1, (uint64_t)length + 1);
  memcpy(node->name, name, length);
  node->length = length;
  const JrMethodNode **shape = &jr_method_table->by_shape[JrShape(length, (unsigned char)name[0])];
  if (!*shape) *shape = node;
  node->handler = handler;
  if (root) {
    if (JrCompareNames(name, root->name) < 0) {
      node->left = root->left;
      node->right = root;
      root->left = nullptr;
    } else {
      node->right = root->right;
      node->left = root;
      root->right = nullptr;
    }
  }
  jr_method_table->root = node;
}

MethodHandler JrLookupMethod(const char *name) {
  // A plain descent that writes nothing, so any number of threads look names up at once.
  if (!jr_method_table || !name) return nullptr;
  /* Bound names are found in the index; the tree answers only names that share a shape with
  ** another, and those bound to nothing. */
  uint64_t length = strlen(name);
  const JrMethodNode *hint = jr_method_table->by_shape[JrShape(length, (unsigned char)name[0])];
  if (hint && hint->length == length && memcmp(hint->name, name, (size_t)length) == 0) return hint->handler;
  const JrMethodNode *node = jr_method_table->root;
  while (node) {
    int order = JrCompareNames(name, node->name);
    if (order == 0) return node->handler;
    node = order < 0 ? node->left : node->right;
  }
  return nullptr;
}

/* ---- per-thread state ----------------------------------------------------------------- */

/* The exit hook of a thread that has sent requests: its last response and arena go. */
static void JrThreadExit(void *value) {
  JrThreadState *state = (JrThreadState *)value;
  TextBufferDestroy(&state->response);
  gen_arena_release(&state->arena);
  gen_free(state);
  if (!PLAT_WINDOWS) jr_thread = nullptr; /* a key's destructor runs on the thread that ends */
}

/* The slot whose exit hook frees a thread's state, plus one; 0 until it is made. Filled once,
** under PLAT_LOCK_THREAD_SLOT (by InitCpuDetect), then read without a lock. */
static std::atomic<uint32_t> jr_slot_plus_one{0};

/* The slot, made once for the process: by InitCpuDetect, or by the first request when a host
** asks before it. Making it pins the library, which must then stay loaded. */
uint32_t JrThreadSlot(void) {
  uint32_t known = jr_slot_plus_one.load(std::memory_order_acquire);
  if (known != 0) return known - 1;
  PlatLockHold hold(PLAT_LOCK_THREAD_SLOT);
  known = jr_slot_plus_one.load(std::memory_order_relaxed);
  if (known != 0) return known - 1;
  uint32_t slot = 0;
  if (!plat_thread_slot_create(&slot, JrThreadExit))
    gen_fatal(1, "Could not set up the per-thread request state.");
  jr_slot_plus_one.store(slot + 1, std::memory_order_release);
  return slot;
}

/* The calling thread's state, made on its first request. On Windows the slot is fiber-local
** and its value is the one looked up: a fiber that moves to another thread, or is deleted by
** one, takes its state along, so nothing keeps a thread's copy of a pointer the fiber's exit
** hook frees. Elsewhere the thread-local pointer spares the lookup. */
static JrThreadState *JrThisThread(void) {
  JrThreadState *state = PLAT_WINDOWS ? (JrThreadState *)plat_thread_slot_get(JrThreadSlot()) : jr_thread;
  if (state) return state;
  uint32_t slot = JrThreadSlot();
  state = (JrThreadState *)gen_calloc(1, sizeof(JrThreadState));
  if (!plat_thread_slot_set(slot, state)) gen_out_of_memory(sizeof(void *));
  if (!PLAT_WINDOWS) jr_thread = state;
  return state;
}

/* ---- responses ------------------------------------------------------------------------ */

const char *JrKeepResponse(TextBuffer *buffer) {
  TextBuffer *response = &JrThisThread()->response;
  if (buffer == response) return response->text; /* written in place */
  if (response->text) TextBufferDestroy(response);
  *response = *buffer;
  buffer->text = nullptr;
  buffer->length = 0;
  buffer->capacity = 0;
  return response->text;
}

/* Most responses fit in this many bytes, so writing one rarely has to grow its buffer. */
static const uint64_t JR_RESPONSE_START = 256;
/* A response buffer up to this size is written over by the next response; a larger one,
** left by a large response, is released then. */
static const uint64_t JR_RESPONSE_KEEP = 65536;

/* The calling thread's response buffer, made ready for the next response and holding prefix:
** the response is written in place, where the last one was, its storage cleared rather than
** released, so most calls allocate nothing; a buffer grown past JR_RESPONSE_KEEP is released
** first, so that two large ones are never held at once. */
static inline TextBuffer *JrResponseStart(const char *prefix, uint64_t length) {
  TextBuffer *buffer = &JrThisThread()->response;
  if (buffer->text && buffer->capacity <= JR_RESPONSE_KEEP) {
    memset(buffer->text, 0, (size_t)buffer->length);
    buffer->length = 0;
  } else {
    TextBufferDestroy(buffer);
    buffer->text = (char *)gen_calloc(1, JR_RESPONSE_START);
    buffer->length = 0;
    buffer->capacity = JR_RESPONSE_START;
  }
  TextBufferAppendBytes(buffer, prefix, (int64_t)length);
  return buffer;
}

/* A literal text and its length, for the appends below. */
#define JR_TEXT(literal) literal, sizeof(literal) - 1

const char *JrResultResponse(JsonValue *result, JsonValue *id, JsonValue * /*request*/) {
  TextBuffer *buffer = JrResponseStart(JR_TEXT("{ \"jsonrpc\" : \"2.0\", \"result\" : "));
  JsonWrite(buffer, result);
  TextBufferAppendBytes(buffer, JR_TEXT(", \"id\" : "));
  JsonWrite(buffer, id);
  TextBufferAppendBytes(buffer, JR_TEXT(" }"));
  return JrKeepResponse(buffer);
}

const char *JrErrorResponse(int code, const char *message, JsonValue *id, JsonValue * /*request*/) {
  TextBuffer *buffer = JrResponseStart(JR_TEXT("{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : "));
  /* Written as an integer value, which reads the same as "%d" and skips the format engine. */
  JsonValue code_value;
  memset(&code_value, 0, sizeof code_value);
  code_value.kind = JSON_INT;
  code_value.payload.integer = code;
  JsonWrite(buffer, &code_value);
  TextBufferAppendBytes(buffer, JR_TEXT(", \"message\" : "));
  JsonWriteString(buffer, message);
  TextBufferAppendBytes(buffer, JR_TEXT("}, \"id\" : "));
  if (id) {
    JsonWrite(buffer, id);
  } else {
    TextBufferAppendBytes(buffer, JR_TEXT("null"));
  }
  TextBufferAppendBytes(buffer, JR_TEXT(" }"));
  return JrKeepResponse(buffer);
}

/* ---- dispatcher ----------------------------------------------------------------------- */

/* JSON-RPC 2.0 error codes. */
enum JrErrorCode {
  JR_PARSE_ERROR = -32700,
  JR_INVALID_REQUEST = -32600,
  JR_METHOD_NOT_FOUND = -32601,
  JR_INVALID_PARAMS = -32602,
  JR_INTERNAL_ERROR = -32603
};

/* The three members of a request that the dispatcher reads, each the first member of its
** name, or null; one pass over the request's members finds all three. */
struct JrEnvelope {
  JsonValue *id;     /* "id" */
  JsonValue *method; /* "method" */
  JsonValue *params; /* "params" */
};

/* Whether key is the literal name; compared here, since the names are a few bytes long. */
template <size_t N> static inline bool JrKeyIs(const char *key, const char (&name)[N]) {
  for (size_t i = 0; i < N; i++) /* the name's NUL included */
    if (key[i] != name[i]) return false;
  return true;
}

static void JrReadEnvelope(const JsonValue *request, JrEnvelope *envelope) {
  envelope->id = envelope->method = envelope->params = nullptr;
  for (uint32_t i = 0; i < request->count; i++) {
    const JsonMember *member = request->payload.members[i];
    const char *key = member->key;
    JsonValue **slot = nullptr;
    if (key[0] == 'i' && JrKeyIs(key, "id"))
      slot = &envelope->id;
    else if (key[0] == 'm' && JrKeyIs(key, "method"))
      slot = &envelope->method;
    else if (key[0] == 'p' && JrKeyIs(key, "params"))
      slot = &envelope->params;
    if (slot && !*slot) *slot = member->value;
  }
}

static const char *JrAnswer(const char *request) {
  char *error = nullptr;
  bool short_of_memory = false;
  JsonValue *value = JsonParseWithin(request, &error, &short_of_memory);
  if (short_of_memory) {
    /* A request that memory cannot hold is answered, and the process goes on. Its id is not
    ** given: the request was not read whole, so its envelope was never checked. What was read
    ** goes first, all of it, rather than being kept for a request like this one, so that the
    ** answer has that memory to use. */
    gen_arena_release(&JrThisThread()->arena);
    return JrErrorResponse(JR_INTERNAL_ERROR, "request too large for the memory available", nullptr, nullptr);
  }
  if (!value) {
    const char *response = JrErrorResponse(JR_PARSE_ERROR, error, nullptr, nullptr);
    gen_free(error);
    return response;
  }
  if (value->kind != JSON_OBJECT)
    return JrErrorResponse(JR_INVALID_REQUEST, "expected object at top level", nullptr, value);

  /* The checks go in the order "id", "method", "params". The values stay the request's: the
  ** whole request goes at once when the response has been written. */
  JrEnvelope envelope;
  JrReadEnvelope(value, &envelope);
  JsonValue *id = envelope.id;
  if (!id) return JrErrorResponse(JR_INVALID_PARAMS, "missing request id", nullptr, value);
  if (id->kind != JSON_NULL && id->kind != JSON_INT && id->kind != JSON_STRING)
    return JrErrorResponse(JR_INVALID_PARAMS, "invalid request id type", id, value);

  const JsonValue *method = envelope.method;
  if (!method || method->kind != JSON_STRING || !method->payload.text)
    return JrErrorResponse(JR_INVALID_REQUEST, "missing message name", id, value);

  JsonValue *params = envelope.params;
  if (!params) return JrErrorResponse(JR_INVALID_PARAMS, "missing argument list", id, value);

  if (!jr_method_table) return JrErrorResponse(JR_INTERNAL_ERROR, "no method bindings found", id, value);
  MethodHandler handler = JrLookupMethod(method->payload.text);
  if (!handler) return JrErrorResponse(JR_METHOD_NOT_FOUND, "unknown message", id, value);

  JsonValue *result = handler(params);
  return JrResultResponse(result, id, value);
}

const char *JrDispatch(const char *request) {
  /* An absent request text is read as an empty one rather than followed. Every value of the
  ** request and of its answer lives in the thread's request arena, released once the
  ** response text is written. */
  JsonArenaBegin(&JrThisThread()->arena);
  const char *response = JrAnswer(request ? request : "");
  JsonArenaEnd();
  return response;
}
