/*
** The public header's event-log structs against the library's own view of the same memory,
** and its version macros against the version the build was given.
*/
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "cpudetect/cpudetect.h"
#include "eventlog/eventlog.h"

extern "C" const char header_c_version[];
extern "C" const int header_c_version_parts[3];

namespace {

/* The thread buffer the host makes is the one the library writes: same fields, same places. */
static_assert(sizeof(cpudetect_thread_buffer) == sizeof(LUMEN_ThreadBuffer));
static_assert(offsetof(cpudetect_thread_buffer, write_ptr) == offsetof(LUMEN_ThreadBuffer, write_ptr));
static_assert(offsetof(cpudetect_thread_buffer, busy) == offsetof(LUMEN_ThreadBuffer, busy));
static_assert(offsetof(cpudetect_thread_buffer, start) == offsetof(LUMEN_ThreadBuffer, start));
static_assert(offsetof(cpudetect_thread_buffer, wrap_limit) == offsetof(LUMEN_ThreadBuffer, wrap_limit));
static_assert(offsetof(cpudetect_thread_buffer, tsc_high) == offsetof(LUMEN_ThreadBuffer, tsc_high));
static_assert(offsetof(cpudetect_thread_buffer, wrap_end) == offsetof(LUMEN_ThreadBuffer, wrap_end));
static_assert(offsetof(cpudetect_log_descriptor, write_record) == 56);

TEST(PublicHeader, VersionMacrosAreTheBuildsVersionInCAndCxx) {
  const std::string parts = std::to_string(CPUDETECT_VERSION_MAJOR) + "." + std::to_string(CPUDETECT_VERSION_MINOR) +
                            "." + std::to_string(CPUDETECT_VERSION_PATCH);
  EXPECT_EQ(parts, CPUDETECT_VERSION_STRING);
  EXPECT_EQ(std::string(header_c_version), CPUDETECT_VERSION_STRING);
  EXPECT_EQ(header_c_version_parts[0], CPUDETECT_VERSION_MAJOR);
  EXPECT_EQ(header_c_version_parts[1], CPUDETECT_VERSION_MINOR);
  EXPECT_EQ(header_c_version_parts[2], CPUDETECT_VERSION_PATCH);
  EXPECT_EQ(parts, CPUDETECT_TEST_PROJECT_VERSION);
}

/* A descriptor filled through the public struct is read by the library as its fields say:
** the writer at 56 takes every record once the version is 3. */
struct Written {
  std::string tag, text;
  int calls = 0;
};
Written written;
void take_record(const char *tag, const void *data, uint32_t kind, uint32_t /*extra*/) {
  written.calls++;
  written.tag = tag ? tag : "";
  written.text = data && kind == LUMEN_KIND_TEXT ? (const char *)data : "";
}
void *no_buffer(void) {
  return nullptr;
}

TEST(PublicHeader, ADescriptorFilledThroughTheStructReachesTheLibrary) {
  cpudetect_log_descriptor descriptor = {};
  descriptor.version = 3;
  descriptor.create_thread_buffer = no_buffer;
  descriptor.write_record = take_record;
  LUMEN_Register(&descriptor);
  LUMEN_LogString("info", "through the public struct");
  cpudetect_log_descriptor none = {};
  LUMEN_Register(&none);
  EXPECT_EQ(written.calls, 1);
  EXPECT_EQ(written.tag, "info");
  EXPECT_EQ(written.text, "through the public struct");
}

} // namespace
