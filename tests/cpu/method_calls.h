/*
** Calls of the CPU methods through the dispatcher, as a host makes them, and the response
** every method gives for missing parameters; shared by the CPU method tests.
*/
#ifndef CPUDETECT_TESTS_CPU_METHOD_CALLS_H
#define CPUDETECT_TESTS_CPU_METHOD_CALLS_H

#include <string>

#include "service/service.h"
#include "testlib/requests.h"

namespace cputest {

/* The response to method with params, as the host receives it. */
inline std::string call(const char *method, const std::string &params) {
  return JrDispatch(testlib::method_request(method, params).c_str());
}

inline const std::string kMissing =
    "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"error\" : { \"msg\" : \"Required parameter "
    "missing\", \"fatal\" : false } }, \"id\" : 1 }";

} // namespace cputest

#endif
