/*
** The JSON-RPC request text of one method call, as the tests send it. Header-only, so that
** the system tests, which link nothing of the library, share it with the tests of the layers.
*/
#ifndef CPUDETECT_TESTS_TESTLIB_REQUESTS_H
#define CPUDETECT_TESTS_TESTLIB_REQUESTS_H

#include <string>

namespace testlib {

/* A request for method with the params and id given as JSON texts. */
inline std::string method_request(const std::string &method, const std::string &params,
                                  const std::string &id = "1") {
  return "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":" + params + ",\"id\":" + id + "}";
}

} // namespace testlib

#endif
