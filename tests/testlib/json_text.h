/*
** Test helper: the text the JSON writer gives for a value.
*/
#ifndef CPUDETECT_TESTS_JSON_TEXT_H
#define CPUDETECT_TESTS_JSON_TEXT_H

#include <string>

#include "json/json.h"

namespace testlib {

/* JsonWrite of value, as a string. */
std::string json_text(const JsonValue *value);

} // namespace testlib

#endif
