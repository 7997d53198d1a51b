/*
** The JSON-RPC 2.0 layer: the method table (a splay tree keyed by method name), the
** request envelope checks and the response texts.
*/
#include <cstring>

#include "service/service.h"
#include "support/memory.h"

/* ---- method table --------------------------------------------------------------------- */

struct JrMethodNode {
  char *name;            /* owned copy, compared byte for byte */
  MethodHandler handler; /* the bound handler */
  JrMethodNode *left;    /* names ordered before this one */
  JrMethodNode *right;   /* names ordered after this one */
};

struct JrMethodTable {
  JrMethodNode *root; /* null while the table is empty */
};

static JrMethodTable *jr_method_table = nullptr; /* null until InitCpuDetect */
static char *jr_last_response = nullptr;         /* owned; freed by the next response */

/* Bytes compared as unsigned values, so the order does not depend on char's signedness. */
static int JrCompareNames(const char *a, const char *b) {
  return strcmp(a, b);
}

/* Top-down splay: brings the node with name, or the last node met on the way to where it
** would be, to the root. Gives the new root (null for an empty tree). */
static JrMethodNode *JrSplay(JrMethodNode *root, const char *name) {
  if (!root) return nullptr;
  JrMethodNode header = {nullptr, nullptr, nullptr, nullptr};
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
  JrMethodNode *root = JrSplay(jr_method_table->root, name);
  if (root && JrCompareNames(name, root->name) == 0) {
    root->handler = handler;
    jr_method_table->root = root;
    return;
  }
  JrMethodNode *node = (JrMethodNode *)gen_calloc(1, sizeof(JrMethodNode));
  size_t length = strlen(name);
  node->name = (char *)gen_calloc(1, (uint64_t)length + 1);
  memcpy(node->name, name, length);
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
  if (!jr_method_table || !name) return nullptr;
  jr_method_table->root = JrSplay(jr_method_table->root, name);
  JrMethodNode *root = jr_method_table->root;
  return root && JrCompareNames(name, root->name) == 0 ? root->handler : nullptr;
}

/* ---- responses ------------------------------------------------------------------------ */

const char *JrKeepResponse(TextBuffer *buffer) {
  gen_free(jr_last_response);
  jr_last_response = TextBufferTake(buffer);
  return jr_last_response;
}

/* Most responses fit in this many bytes, so writing one rarely has to grow its buffer. */
static const uint64_t JR_RESPONSE_START = 256;

/* A buffer of JR_RESPONSE_START bytes that holds prefix. */
static void JrResponseStart(TextBuffer *buffer, const char *prefix) {
  buffer->text = (char *)gen_calloc(1, JR_RESPONSE_START);
  buffer->length = 0;
  buffer->capacity = JR_RESPONSE_START;
  TextBufferAppendText(buffer, prefix);
}

const char *JrResultResponse(JsonValue *result, JsonValue *id, JsonValue *request) {
  JsonFree(request);
  TextBuffer buffer;
  JrResponseStart(&buffer, "{ \"jsonrpc\" : \"2.0\", \"result\" : ");
  JsonWrite(&buffer, result);
  JsonFree(result);
  TextBufferAppendText(&buffer, ", \"id\" : ");
  JsonWrite(&buffer, id);
  JsonFree(id);
  TextBufferAppendText(&buffer, " }");
  return JrKeepResponse(&buffer);
}

const char *JrErrorResponse(int code, const char *message, JsonValue *id, JsonValue *request) {
  JsonFree(request);
  TextBuffer buffer;
  JrResponseStart(&buffer, "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : ");
  /* Written as an integer value, which reads the same as "%d" and skips the format engine. */
  JsonValue code_value;
  memset(&code_value, 0, sizeof code_value);
  code_value.kind = JSON_INT;
  code_value.payload.integer = code;
  JsonWrite(&buffer, &code_value);
  TextBufferAppendText(&buffer, ", \"message\" : ");
  JsonWriteString(&buffer, message);
  TextBufferAppendText(&buffer, "}, \"id\" : ");
  if (id) {
    JsonWrite(&buffer, id);
    JsonFree(id);
  } else {
    TextBufferAppendText(&buffer, "null");
  }
  TextBufferAppendText(&buffer, " }");
  return JrKeepResponse(&buffer);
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

const char *JrDispatch(const char *request) {
  /* An absent request text is read as an empty one rather than followed. */
  char *error = nullptr;
  JsonValue *value = JsonParse(request ? request : "", &error);
  if (!value) {
    const char *response = JrErrorResponse(JR_PARSE_ERROR, error, nullptr, nullptr);
    gen_free(error);
    return response;
  }
  if (value->kind != JSON_OBJECT)
    return JrErrorResponse(JR_INVALID_REQUEST, "expected object at top level", nullptr, value);

  JsonValue *id = nullptr;
  if (!JsonObjectTake(value, "id", &id))
    return JrErrorResponse(JR_INVALID_PARAMS, "missing request id", nullptr, value);
  if (id->kind != JSON_NULL && id->kind != JSON_INT && id->kind != JSON_STRING)
    return JrErrorResponse(JR_INVALID_PARAMS, "invalid request id type", id, value);

  const char *method = nullptr;
  if (!JsonObjectGetString(value, "method", &method) || !method)
    return JrErrorResponse(JR_INVALID_REQUEST, "missing message name", id, value);

  JsonValue *params = nullptr;
  if (!JsonObjectGet(value, "params", &params))
    return JrErrorResponse(JR_INVALID_PARAMS, "missing argument list", id, value);

  if (!jr_method_table) return JrErrorResponse(JR_INTERNAL_ERROR, "no method bindings found", id, value);
  MethodHandler handler = JrLookupMethod(method);
  if (!handler) return JrErrorResponse(JR_METHOD_NOT_FOUND, "unknown message", id, value);

  JsonValue *result = handler(params);
  return JrResultResponse(result, id, value);
}
