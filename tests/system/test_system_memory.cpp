/*
** Requests too large for the memory the host process can get, through the loaded library: each
** is answered with an error, and the process goes on to answer the next request.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <malloc.h>

#include "loader.h"
#include "testlib/host_faults.h"

#if defined(__linux__)

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TEST_UNDER_ASAN 1
#endif

namespace {

#if defined(TEST_UNDER_ASAN)
/* The sanitizer's allocator holds far more address space than any limit would leave, so its
** child refuses single blocks above a size instead, which only the slot table of a large
** array reaches. The child is a new run of this program, which reads the option as it starts. */
constexpr bool kBlockCap = true;
const char kBlockCapOptions[] = ":allocator_may_return_null=1:max_allocation_size_mb=24";
#else
constexpr bool kBlockCap = false;
#endif

/* Bytes the heap holds in blocks now. */
size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

/* A request of about 16 MiB whose part is count units (see append_units) inside open and
** close, made in one block below the sanitizer run's cap. */
std::string Request(const char *open, const char *unit, const char *close, uint32_t count) {
  std::string text;
  text.reserve(20u << 20);
  text = "{\"id\":\"big\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"part\":";
  text += open;
  testlib::append_units(text, unit, count, *open != '"');
  text += close;
  text += "}}";
  return text;
}

TEST(SystemMemory, ARequestTooLargeForTheMemoryIsAnsweredAndTheNextOneIsRead) {
  /* Each request's values take several times its text: without the mend each ends the process
  ** with "Out of memory" and status 3 at the memory given (what the child uses already plus
  ** the budget), which the library's own work would never come near. */
  struct Case {
    const char *what;
    std::string request;
    uint64_t budget_mib;
  } cases[] = {
      {"an array of 8 Mi numbers", Request("[", "1", "]", 8u << 20), 192},
      {"an array of 4 Mi strings", Request("[", "\"a\"", "]", 4u << 20), 96},
      {"an object of 1.4 Mi members", Request("{", "\"%07x\":1", "}", 1400000), 64},
      {"an object of 0.8 Mi names with escapes", Request("{", "\"\\u0041%07x\":0", "}", 800000), 32},
      {"a string of 8 Mi escapes", Request("\"", "\\n\\n\\n\\n\\n\\n\\n\\n", "\"", 1u << 20), 8},
  };
  if (const char *why = testlib::process_limits_unusable()) GTEST_SKIP() << why;
  const std::string too_large = "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32603, \"message\" : "
                                "\"request too large for the memory available\"}, \"id\" : null }";
  const std::string next = "{\"id\":\"next\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24}}";
  const std::string next_answer =
      "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuInfo\" : { \"cpuType\" : 24, \"cpuServiceName\" : "
      "\"ARMService\", \"cpuAcronym\" : \"arm\" }, \"error\" : { \"msg\" : \"\", \"fatal\" : false } }, "
      "\"id\" : \"next\" }";
#if defined(TEST_UNDER_ASAN)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char *options = getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(options ? options : "") + kBlockCapOptions).c_str(), 1);
#endif
  Library();
  for (const Case &c : cases) {
    if (kBlockCap && &c != &cases[0]) break;
    SCOPED_TRACE(c.what);
    /* The child compares the two answers itself (the sanitizer writes a line of its own for
    ** each block it refuses) and shows them when they differ. */
    EXPECT_EXIT(
        {
          if (!kBlockCap && !testlib::limit_address_space(c.budget_mib << 20)) {
            fputs("the address space could not be limited", stderr);
            std::_Exit(2);
          }
          size_t before = HeapInUse();
          std::string answers = Dispatch(c.request);
          /* What the request took is given back, not kept for a next request like it: the
          ** process is short of memory. */
          if (!kBlockCap && HeapInUse() > before + (1u << 20)) {
            fprintf(stderr, "%zu bytes more held after the answer", HeapInUse() - before);
            std::_Exit(1);
          }
          answers += "\n" + Dispatch(next);
          if (answers == too_large + "\n" + next_answer) std::_Exit(0);
          fputs(answers.c_str(), stderr);
          fflush(stderr);
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

} // namespace

#endif
