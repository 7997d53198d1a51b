/*
** Test helper: the text the JSON writer gives for a value.
*/
#include "testlib/json_text.h"

namespace testlib {

std::string json_text(const JsonValue *value) {
  TextBuffer buffer;
  TextBufferInit(&buffer);
  JsonWrite(&buffer, value);
  std::string text = buffer.text;
  TextBufferDestroy(&buffer);
  return text;
}

} // namespace testlib
