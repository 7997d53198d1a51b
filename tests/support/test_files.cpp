/*
** Tests of the file layer: line reading and its buffer growth, opening without inheritance,
** closing during exit, seeks and safe seeks, counts, directory listings, and the directory and
** program questions.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "support/env.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/messages.h"
#include "testlib/fresh_process.h"
#include "testlib/testlib.h"
#include "testlib/texts.h"

namespace {

int descriptor_of(FILE *stream) {
#if defined(_WIN32)
  return _fileno(stream);
#else
  return fileno(stream);
#endif
}

/* Every line gen_read_line gives for the bytes, up to the first none. */
std::vector<std::string> lines_of(const std::string &bytes) {
  testlib::TempDir tmp;
  std::string path = tmp.write("lines.txt", bytes);
  FILE *stream = gen_fopen(path.c_str(), "rb");
  EXPECT_NE(nullptr, stream);
  std::vector<std::string> lines;
  GenLineBuffer line = {nullptr, 0};
  while (char *text = gen_read_line(stream, &line)) {
    EXPECT_EQ(line.text, text);
    lines.push_back(text);
    if (lines.size() > 20) break; /* a reader that never reports the end */
  }
  gen_free(line.text);
  gen_fclose(stream);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(ReadLine, LineEndings) {
  struct Case {
    std::string bytes;
    Lines expected;
  } cases[] = {
      {"a\r\nb\rc\n", {"a", "b", "c"}},
      {"", {}},
      {"\n\n", {"", ""}},
      {"last", {"last"}},
      {"one\ntwo", {"one", "two"}},
      {"a\r", {"a"}},
      {"a\rb", {"a", "b"}},
      {"x\r\r\ny", {"x", "", "y"}},
      {"\r\n\r\n", {"", ""}},
      {std::string("a\0b\nc", 5), {"a", "c"}}, /* a zero byte is stored and ends the text */
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.bytes));
    EXPECT_EQ(k.expected, lines_of(k.bytes));
  }
}

TEST(ReadLine, BlockGrowsFrom248ByDoublingPlusEight) {
  testlib::TempDir tmp;
  struct Case {
    int length;
    int capacity; /* after reading one line of that length with a fresh pair */
  } cases[] = {
      // clang-format off
      /* length capacity */
      {0,       248},
      {1,       248},
      {247,     248},
      {248,     504},
      {503,     504},
      {504,     1016},
      {1000,    1016},
      {1015,    1016},
      {1016,    2040},
      // clang-format on
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.length);
    std::string text(k.length, 'x');
    for (int i = 0; i < k.length; i++)
      text[i] = (char)('a' + i % 26);
    std::string path = tmp.write("long.txt", text + "\nnext\n");
    FILE *stream = gen_fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    GenLineBuffer line = {nullptr, 0};
    char *got = gen_read_line(stream, &line);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(text, got);
    EXPECT_EQ(k.capacity, line.capacity);
    /* The next line reuses the block. */
    char *block = line.text;
    EXPECT_STREQ("next", gen_read_line(stream, &line));
    EXPECT_EQ(block, line.text);
    EXPECT_EQ(k.capacity, line.capacity);
    EXPECT_EQ(nullptr, gen_read_line(stream, &line));
    gen_free(line.text);
    gen_fclose(stream);
  }
}

TEST(Open, ArgumentsAndMissingFiles) {
  testlib::TempDir tmp;
  std::string path = tmp.write("f.txt", "abc");
  EXPECT_EQ(nullptr, gen_fopen(nullptr, "rb"));
  EXPECT_EQ(nullptr, gen_fopen(path.c_str(), nullptr));
  EXPECT_EQ(nullptr, gen_fopen((tmp.str() + "/missing").c_str(), "rb"));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(0, gen_fclose(nullptr));
  /* A directory is no file to read, on any platform. */
  EXPECT_EQ(nullptr, gen_fopen(tmp.str().c_str(), "rb"));
  EXPECT_EQ(nullptr, gen_fopen(tmp.mkdir("sub").c_str(), "r"));
#if defined(_WIN32)
  EXPECT_EQ(nullptr, gen_fopen("NUL", "rb")); /* a device */
#else
  EXPECT_EQ(EISDIR, errno);
  /* Nor is anything else that is no regular file; a FIFO without a writer is refused at once. */
  std::string fifo = tmp.str() + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const std::string &special : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(special);
    errno = 0;
    EXPECT_EQ(nullptr, gen_fopen(special.c_str(), "rb"));
    EXPECT_EQ(ENXIO, errno);
  }
#endif
}

/* Every mode of the runtime's open, over a regular file: the stream reads and writes as one
** the runtime opened would, text translation included. */
TEST(Open, ModesOfARegularFile) {
  testlib::TempDir tmp;
  std::string path = tmp.str() + "/modes.txt";
  FILE *stream = gen_fopen(path.c_str(), "wb"); /* made */
  ASSERT_NE(nullptr, stream);
  fputs("one\r\n", stream);
  gen_fclose(stream);
  stream = gen_fopen(path.c_str(), "ab");
  ASSERT_NE(nullptr, stream);
  fputs("two", stream);
  gen_fclose(stream);
  EXPECT_EQ("one\r\ntwo", testlib::read_file(path));

  stream = gen_fopen(path.c_str(), "r+b");
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ('o', getc(stream));
  gen_fseek(stream, 0, SEEK_SET);
  fputc('O', stream);
  gen_fclose(stream);
  EXPECT_EQ("One\r\ntwo", testlib::read_file(path));

  /* Text mode as the runtime has it: on Windows a carriage return before a line feed goes. */
  std::string ours, theirs;
  stream = gen_fopen(path.c_str(), "rt");
  ASSERT_NE(nullptr, stream);
  for (int ch; (ch = getc(stream)) != EOF;)
    ours += (char)ch;
  gen_fclose(stream);
  FILE *plain = fopen(path.c_str(), "rt");
  ASSERT_NE(nullptr, plain);
  for (int ch; (ch = getc(plain)) != EOF;)
    theirs += (char)ch;
  fclose(plain);
  EXPECT_EQ(theirs, ours);

  stream = gen_fopen(path.c_str(), "w+b"); /* emptied */
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(EOF, getc(stream));
  gen_fclose(stream);
  EXPECT_EQ("", testlib::read_file(path));
  EXPECT_EQ(nullptr, gen_fopen(path.c_str(), "q"));
  EXPECT_EQ(EINVAL, errno);
}

/* Child processes must not inherit the files the library opens; a plain runtime open
** shows that the check can see the difference. */
TEST(Open, StreamIsNotInherited) {
  testlib::TempDir tmp;
  std::string path = tmp.write("f.txt", "abc");
  FILE *ours = gen_fopen(path.c_str(), "rb");
  FILE *plain = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, ours);
  ASSERT_NE(nullptr, plain);
#if defined(_WIN32)
  DWORD flags_ours = 0, flags_plain = 0;
  ASSERT_TRUE(GetHandleInformation((HANDLE)_get_osfhandle(_fileno(ours)), &flags_ours));
  ASSERT_TRUE(GetHandleInformation((HANDLE)_get_osfhandle(_fileno(plain)), &flags_plain));
  EXPECT_EQ(0u, flags_ours & HANDLE_FLAG_INHERIT);
  EXPECT_NE(0u, flags_plain & HANDLE_FLAG_INHERIT);
#else
  EXPECT_NE(0, fcntl(fileno(ours), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(0, fcntl(fileno(plain), F_GETFD) & FD_CLOEXEC);
#endif
  EXPECT_EQ(0, gen_fclose(ours));
  fclose(plain);
}

#if defined(__linux__)
/* Opens of this path fail with EINTR while interruptions are left, as an open that a signal
** interrupts does; the program's own open (below) is found before the C library's. */
const char *volatile interrupted_path = nullptr;
int interruptions_left = 0;
int interrupted_calls = 0;
} // namespace

extern "C" int open(const char *path, int flags, ...) {
  int mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  if (interrupted_path && strcmp(path, interrupted_path) == 0) {
    interrupted_calls++;
    if (interruptions_left > 0) {
      interruptions_left--;
      errno = EINTR;
      return -1;
    }
  }
  using OpenFunction = int (*)(const char *, int, ...);
  static OpenFunction next = (OpenFunction)dlsym(RTLD_NEXT, "open");
  return next(path, flags, mode);
}

namespace {

TEST(Open, InterruptedOpensAreRetriedTenTimes) {
  testlib::TempDir tmp;
  std::string path = tmp.write("f.bin", "abc");
  interrupted_path = path.c_str();
  /* Ten interruptions: the tenth retry opens the file. */
  interruptions_left = 10;
  interrupted_calls = 0;
  FILE *stream = gen_fopen(path.c_str(), "rb");
  EXPECT_NE(nullptr, stream);
  EXPECT_EQ(11, interrupted_calls);
  if (stream) gen_fclose(stream);
  /* Eleven: the first attempt and ten retries fail, and the open gives up with EINTR. */
  interruptions_left = 11;
  interrupted_calls = 0;
  stream = gen_fopen(path.c_str(), "rb");
  int error = errno;
  EXPECT_EQ(nullptr, stream);
  EXPECT_EQ(EINTR, error);
  EXPECT_EQ(11, interrupted_calls);
  interrupted_path = nullptr;
}
#endif

FILE *exit_stream = nullptr;
int exit_descriptor = -1;

void close_during_exit(void) {
  int closed = gen_fclose(exit_stream);
  int written = gen_write(exit_descriptor, "!", 1); /* -1 had the descriptor been closed */
  fprintf(stderr, "close=%d write=%d\n", closed, written);
  fflush(stderr);
}

TEST(CloseDeathTest, StreamsStayOpenOnceExitHasBegun) {
  testlib::TempDir tmp;
  std::string path = tmp.str() + "/out.txt";
  EXPECT_EXIT(
      {
        exit_stream = gen_fopen(path.c_str(), "wb");
        exit_descriptor = descriptor_of(exit_stream);
        atexit(close_during_exit);
        gen_exit(0);
      },
      testing::ExitedWithCode(0), "close=0 write=1");
}

TEST(Seek, PositionsAndFailures) {
  testlib::TempDir tmp;
  std::string path = tmp.write("f.bin", "0123456789");
  FILE *stream = gen_fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(0, gen_fseek(stream, 4, SEEK_SET));
  EXPECT_EQ(4, gen_ftell(stream));
  EXPECT_EQ('4', getc(stream));
  EXPECT_EQ(0, gen_fseek(stream, -2, SEEK_END));
  EXPECT_EQ(8, gen_ftell(stream));
  const int64_t beyond = (int64_t)5 << 30; /* beyond 32 bits and beyond the end */
  EXPECT_EQ(0, gen_fseek(stream, beyond, SEEK_SET));
  EXPECT_EQ(beyond, gen_ftell(stream));
  EXPECT_EQ(-1, gen_fseek(stream, -1, SEEK_SET));
  EXPECT_EQ(beyond, gen_ftell(stream)); /* a refused seek leaves the position */
  EXPECT_EQ(-1, gen_fseek(stream, -beyond - 1, SEEK_CUR));
  EXPECT_EQ(0, gen_safe_fseek64("f.bin", stream, 3, SEEK_SET));
  EXPECT_EQ(0, gen_safe_fseek("f.bin", stream, 1, SEEK_CUR));
  EXPECT_EQ(4, gen_ftell(stream));
  gen_fclose(stream);
}

TEST(SeekDeathTest, FailedSafeSeeksEndTheProcess) {
  testlib::TempDir tmp;
  std::string path = tmp.write("f.bin", "0123456789");
  FILE *stream = gen_fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, stream);
  EXPECT_EXIT(gen_safe_fseek64("f.bin", stream, -16, SEEK_SET), testing::ExitedWithCode(1),
              "seek failed to 0xfffffffffffffff0 in 'f.bin'");
  EXPECT_EXIT(gen_safe_fseek64(nullptr, stream, -16, SEEK_SET), testing::ExitedWithCode(1),
              "seek failed to 0xfffffffffffffff0 in file");
  EXPECT_EXIT(gen_safe_fseek("f.bin", stream, -16, SEEK_SET), testing::ExitedWithCode(1),
              "seek failed to -16 in 'f.bin'");
  EXPECT_EXIT(gen_safe_fseek(nullptr, stream, -16, SEEK_SET), testing::ExitedWithCode(1),
              "seek failed to -16 in file");
  gen_fclose(stream);
}

TEST(SafeOpen, AppendStartsAtTheEnd) {
  testlib::TempDir tmp;
  std::string path = tmp.write("log.txt", "12345");
  FILE *stream = gen_safe_fopen(path.c_str(), "log", "ab");
  EXPECT_EQ(5, gen_ftell(stream));
  gen_fclose(stream);
  stream = gen_safe_fopen(path.c_str(), nullptr, "rb");
  EXPECT_EQ(0, gen_ftell(stream));
  gen_fclose(stream);
}

TEST(SafeOpenDeathTest, FailuresNameTheFileAndDirection) {
  testlib::TempDir tmp;
  std::string dir = tmp.mkdir("d");
  std::string missing = tmp.str() + "/none/x.txt";
  EXPECT_EXIT(gen_safe_fopen(dir.c_str(), "switch file", "rb"), testing::ExitedWithCode(1),
              "Unable to open switch file '.*d' for input");
  EXPECT_EXIT(gen_safe_fopen(missing.c_str(), nullptr, "wb"), testing::ExitedWithCode(1),
              "Unable to open .*x.txt for output");
  EXPECT_EXIT(gen_safe_fopen(missing.c_str(), nullptr, "a+"), testing::ExitedWithCode(1),
              "Unable to open .*x.txt for output");
}

TEST(Counts, BeyondThirtyTwoBitsAreReportedAndCut) {
  testlib::TempDir tmp;
  std::string path = tmp.write("data.bin", std::string(100, 'z'));
  FILE *stream = gen_fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, stream);
  char buffer[64] = {0};
  testing::internal::CaptureStderr();
  int32_t got = gen_read(descriptor_of(stream), buffer, ((uint64_t)1 << 32) + 16);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(16, got);
  EXPECT_EQ(std::string(16, 'z'), std::string(buffer));
  EXPECT_NE(std::string::npos, said.find("gen_read(): count exceeds unsigned 32-bit range")) << said;
  gen_fclose(stream);

  std::string out = tmp.str() + "/out.bin";
  stream = gen_fopen(out.c_str(), "wb");
  ASSERT_NE(nullptr, stream);
  testing::internal::CaptureStderr();
  got = gen_write(descriptor_of(stream), "abcdef", ((uint64_t)1 << 32) + 3);
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(3, got);
  EXPECT_NE(std::string::npos, said.find("gen_write(): count exceeds unsigned 32-bit range")) << said;
  gen_fclose(stream);
  EXPECT_EQ("abc", testlib::read_file(out));

  stream = gen_fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, stream);
  testing::internal::CaptureStderr();
  EXPECT_EQ(10, gen_read(descriptor_of(stream), buffer, 10));
  EXPECT_EQ("", testing::internal::GetCapturedStderr()); /* a count in range says nothing */
  gen_fclose(stream);
}

TEST(Questions, IsDirectory) {
  testlib::TempDir tmp;
  std::string dir = tmp.mkdir("d");
  std::string file = tmp.write("f.txt", "x");
  struct Case {
    std::string path;
    int expected;
  } cases[] = {
      {dir, 1}, {dir + "/", 1}, {dir + "\\", 1}, {file, 0}, {tmp.str() + "/missing", 0}, {"", -1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.path);
    EXPECT_EQ(k.expected, gen_is_directory(k.path.c_str()));
  }
  EXPECT_EQ(-1, gen_is_directory(nullptr));
  EXPECT_EQ(1, gen_is_directory_in(tmp.str().c_str(), "d"));
  EXPECT_EQ(0, gen_is_directory_in(tmp.str().c_str(), "f.txt"));
  EXPECT_EQ(1, gen_is_directory_in(dir.c_str(), ""));
}

/* The order Windows gives an NTFS directory, on every platform and whatever order the
** entries were made in: letters compared in upper case, so "_" (between the upper and the
** lower case letters) comes after every letter, and "." before the digits. */
TEST(Listing, NamesComeInTheOrderOfAnNtfsDirectory) {
  const std::vector<std::string> ordered = {"A.txt", "a2.txt", "b.txt", "B1", "c.TXT", "Z", "_x.txt", "~t"};
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "made last to first" : "made first to last");
    testlib::TempDir tmp;
    std::vector<std::string> made = ordered;
    if (reversed) std::reverse(made.begin(), made.end());
    for (const std::string &name : made)
      tmp.write(name, name);
    GenNameList list;
    ASSERT_EQ(1, gen_list_directory(tmp.str().c_str(), &list));
    EXPECT_EQ(std::vector<std::string>(list.names, list.names + list.count), ordered);
    gen_free_name_list(&list);
  }
#if !defined(_WIN32)
  /* Names equal but for case can only lie side by side on a case-sensitive file system:
  ** they follow in byte order. */
  testlib::TempDir tmp;
  for (const char *name : {"cpus_ab.txt", "cpus_Ab.txt", "cpus_aB.txt", "cpus_AB.txt"})
    tmp.write(name, "");
  GenNameList list;
  ASSERT_EQ(1, gen_list_directory(tmp.str().c_str(), &list));
  EXPECT_EQ(std::vector<std::string>(list.names, list.names + list.count),
            (std::vector<std::string>{"cpus_AB.txt", "cpus_Ab.txt", "cpus_aB.txt", "cpus_ab.txt"}));
  gen_free_name_list(&list);
#endif
}

/* Every entry but "." and "..", files and directories alike; a path that is no directory
** cannot be listed and gives an empty list. */
TEST(Listing, NamesOfADirectory) {
  testlib::TempDir tmp;
  tmp.write("b.txt", "x");
  tmp.write("a.txt", "");
  tmp.mkdir("sub");
  GenNameList list;
  ASSERT_EQ(1, gen_list_directory(tmp.str().c_str(), &list));
  std::vector<std::string> names(list.names, list.names + list.count);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
  gen_free_name_list(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.names, GEN_NULL);

  std::string empty = tmp.mkdir("empty");
  ASSERT_EQ(1, gen_list_directory(empty.c_str(), &list));
  EXPECT_EQ(list.count, 0);
  gen_free_name_list(&list);

  for (const std::string &path : {tmp.str() + "/missing", tmp.str() + "/a.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(0, gen_list_directory(path.c_str(), &list));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.names, GEN_NULL);
  }
}

#if defined(_WIN32)
/* "C:" alone is the drive's current directory; the root is asked for with "\\" added. */
TEST(Questions, WindowsRoots) {
  EXPECT_EQ(1, gen_is_directory("C:"));
  EXPECT_EQ(1, gen_is_directory("c:"));
  EXPECT_EQ(1, gen_is_directory("C:\\"));
  EXPECT_EQ(1, gen_is_directory("C:/"));
  EXPECT_EQ(0, gen_is_directory("\\\\no-such-server-here\\share"));
}
#endif

TEST(Questions, ExecutableExists) {
  testlib::TempDir tmp;
  tmp.write("prog.exe", "MZ");
  tmp.write("tool", "#!");
  tmp.mkdir("d");
  tmp.mkdir("x.dir");
  struct Case {
    const char *name;
    int windows, posix; /* a Windows program name without an extension gets ".exe" */
  } cases[] = {
      // clang-format off
      /* name           windows posix */
      {"prog",          1,      -1},
      {"prog.exe",      1,      1},
      {"tool",          -1,     1},
      {"d",             -1,     0},
      {"x.dir",         0,      0},
      {"missing.txt",   -1,     -1},
      // clang-format on
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = tmp.str() + "/" + k.name;
    EXPECT_EQ(PLAT_WINDOWS ? k.windows : k.posix, gen_executable_exists(path.c_str()));
  }
  EXPECT_EQ(-1, gen_executable_exists(""));
  EXPECT_EQ(-1, gen_executable_exists(nullptr));
}

/* Sets or (for null) removes TVK_VP_DEBUG in the process environment. */
void set_vp_debug(const char *value) {
  if (value) {
    gen_setenv("TVK_VP_DEBUG", value);
    return;
  }
#if defined(_WIN32)
  _putenv("TVK_VP_DEBUG=");
#else
  unsetenv("TVK_VP_DEBUG");
#endif
}

/* The diagnostics flag is process state that is never cleared, so each case runs in a
** fresh process; the variable is put back as it was for the tests that follow. */
TEST(Viewpathing, ReportsOnlyWithTheDebugVariable) {
  const char *before = getenv("TVK_VP_DEBUG");
  bool was_set = before != nullptr;
  std::string saved = was_set ? before : "";
  struct Case {
    const char *value; /* null: unset */
    bool reports;
  } cases[] = {{nullptr, false}, {"", false}, {"1", true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.value ? k.value : "<unset>");
    set_vp_debug(k.value);
    testlib::expect_in_fresh_process([&] {
      for (int startup = 0; startup < 2; startup++) {
        testlib::StderrCapture capture;
        gen_viewpathing(0);
        std::string said = capture.text();
        EXPECT_EQ(k.reports, said.find("Viewpathing support is OFF.") != std::string::npos) << said;
      }
    });
  }
  set_vp_debug(was_set ? saved.c_str() : nullptr);
}

} // namespace

namespace {

using testlib::take;

TEST(Files, MkdirAnswers) {
  testlib::TempDir tmp;
  std::string fresh = tmp.str() + "/fresh";
  EXPECT_EQ(0, gen_mkdir(fresh.c_str(), 0755));
  EXPECT_EQ(1, gen_is_directory(fresh.c_str()));
  EXPECT_EQ(0, gen_mkdir(fresh.c_str(), 0755)); /* already there as a directory */
  std::string file = tmp.write("plain", "x");
  EXPECT_EQ(-1, gen_mkdir(file.c_str(), 0755));
  std::string orphan = tmp.str() + "/missing/child";
  EXPECT_EQ(-1, gen_mkdir(orphan.c_str(), 0755));
  EXPECT_EQ(-1, gen_mkdir("", 0755));
}

TEST(Files, ReadFirstLine) {
  testlib::TempDir tmp;
  struct Case {
    const char *bytes, *expected;
  } cases[] = {
      {"first\r\nsecond\n", "first"},
      {"only", "only"},
      {"\nsecond", ""},
      {"", "<null>"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.bytes);
    std::string path = tmp.write("line.txt", k.bytes);
    EXPECT_EQ(k.expected, take(gen_read_first_line(path.c_str())));
  }
  EXPECT_EQ("<null>", take(gen_read_first_line((tmp.str() + "/missing").c_str())));

  tmp.write("sub/name.txt", "inside\n");
  std::string dir = tmp.str();
  EXPECT_EQ("inside", take(gen_read_first_line_in(dir.c_str(), "sub", "name.txt", "dflt")));
  EXPECT_EQ("inside",
            take(gen_read_first_line_in((dir + "/sub/name.txt").c_str(), nullptr, nullptr, "dflt")));
  EXPECT_EQ("dflt", take(gen_read_first_line_in(dir.c_str(), "sub", "none.txt", "dflt")));
  EXPECT_EQ("<null>", take(gen_read_first_line_in(dir.c_str(), "sub", "none.txt", nullptr)));
}

} // namespace
