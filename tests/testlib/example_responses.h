/*
** The service's example requests and their exact responses, shared by the tests that call
** the dispatcher in-process and those that go through the loaded library.
*/
#ifndef CPUDETECT_TESTS_EXAMPLE_RESPONSES_H
#define CPUDETECT_TESTS_EXAMPLE_RESPONSES_H

namespace testlib {

struct ExampleResponse {
  const char *request;  /* request text */
  const char *response; /* the response, byte for byte */
};

inline constexpr ExampleResponse EXAMPLE_RESPONSES[] = {
    {"{\"jsonrpc\":\"2.0\",\"method\":\"Nope\",\"params\":{},\"id\":7}",
     "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32601, \"message\" : \"unknown message\"}, \"id\" "
     ": 7 }"},
    {"{\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":\"a\"}",
     "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuInfo\" : { \"cpuType\" : 24, \"cpuServiceName\" : "
     "\"ARMService\", \"cpuAcronym\" : \"arm\" }, \"error\" : { \"msg\" : \"\", \"fatal\" : false } }, "
     "\"id\" : \"a\" }"},
    {"[1]",
     "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32600, \"message\" : \"expected object at top "
     "level\"}, \"id\" : null }"},
    {"", "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32700, \"message\" : \"Error: unexpected end of "
         "input, expected a value\"}, \"id\" : null }"},
};

} // namespace testlib

#endif
