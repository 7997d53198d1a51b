/*
** cpudetect analyze: which processor each file was built for, one readable line (or, with
** --json, one JSON object) per file named, listed (-f) or found below a directory (-r).
*/
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

#include "cli.h"
#include "cpudetect/codes.h"

/* Names of the container formats of "binFormat". */
struct FormatName {
  int64_t code; /* CpudetectFormat */
  const char *name;
};
static const FormatName FORMAT_NAMES[] = {
    {CPUDETECT_FORMAT_AOUT, "a.out"},
    {CPUDETECT_FORMAT_COFF, "COFF"},
    {CPUDETECT_FORMAT_ELF, "ELF"},
    {CPUDETECT_FORMAT_XCOFF, "COFF"},
    {CPUDETECT_FORMAT_PE, "PE"},
    {CPUDETECT_FORMAT_HPPA, "COFF"},
    {CPUDETECT_FORMAT_ARCHIVE, "archive"},
    {CPUDETECT_FORMAT_DATA, "data"},
    {CPUDETECT_FORMAT_AIAFF, "archive"},
    {CPUDETECT_FORMAT_PROFILE, "profile data"},
    {CPUDETECT_FORMAT_RESOURCE, "Windows resource"},
    {CPUDETECT_FORMAT_PARISC, "PA-RISC"},
    {CPUDETECT_FORMAT_ELFA, "archive"},
    {CPUDETECT_FORMAT_ARCH64, "archive"},
    {CPUDETECT_FORMAT_UNKNOWN, "unknown"},
};

static const char *format_name(int64_t code) {
  for (const FormatName &f : FORMAT_NAMES)
    if (f.code == code) return f.name;
  return nullptr;
}

/* The names the library has for a family, and for a processor of it. */
struct FamilyNames {
  std::string acronym, service;
};
struct ProcessorNames {
  std::string cpu, coproc;
};

/* What one thread of a run keeps from file to file. The names depend only on the codes
** asked for, so each family and each processor is looked up once per thread. */
struct Analysis {
  const CliLibrary *lib;
  bool json;
  bool skip_unrecognized;
  CliJson answer;     /* the current file's response */
  CliJson lookup;     /* the response of a name lookup */
  std::string params; /* the params of the request being built */
  std::string line;   /* the output line being built */
  std::map<int64_t, FamilyNames> families;
  std::map<std::tuple<int64_t, int64_t, int64_t>, ProcessorNames> processors;
};

static int64_t int_member(const CliJson &doc, const CliValue &object, const char *key) {
  const CliValue *v = cli_member(doc, object, key, CliValue::Int);
  return v ? v->integer : 0;
}

static std::string text_member(const CliJson &doc, const CliValue *object, const char *key) {
  const CliValue *v = object ? cli_member(doc, *object, key, CliValue::String) : nullptr;
  return v ? std::string(cli_text(doc, *v)) : std::string();
}

static const FamilyNames &family_names(Analysis &an, int64_t family) {
  auto found = an.families.find(family);
  if (found != an.families.end()) return found->second;
  FamilyNames names;
  const CliValue *result = nullptr;
  an.params = "{\"type\":" + std::to_string(family) + "}";
  if (cli_call_result(*an.lib, "ChooseCpuService", an.params, &an.lookup, &result)) {
    const CliValue *info = cli_member(an.lookup, *result, "cpuInfo", CliValue::Object);
    names.acronym = text_member(an.lookup, info, "cpuAcronym");
    names.service = text_member(an.lookup, info, "cpuServiceName");
  }
  return an.families.emplace(family, names).first->second;
}

static const ProcessorNames &processor_names(Analysis &an, int64_t family, int64_t minor, int64_t coproc) {
  auto key = std::make_tuple(family, minor, coproc);
  auto found = an.processors.find(key);
  if (found != an.processors.end()) return found->second;
  ProcessorNames names;
  const CliValue *result = nullptr;
  an.params = "{\"cpuMajorType\":" + std::to_string(family) + ",\"cpuMinorType\":" + std::to_string(minor) +
              ",\"cpuCoprocType\":" + std::to_string(coproc) + "}";
  /* -32601 (no such method) and every other failure leave the names out. */
  if (cli_call_result(*an.lib, "CpuNameLookup", an.params, &an.lookup, &result)) {
    const CliValue *is_family = cli_member(an.lookup, *result, "cpuNameIsFamilyName", CliValue::Bool);
    if (!(is_family && is_family->flag)) names.cpu = text_member(an.lookup, result, "cpuName");
    names.coproc = text_member(an.lookup, result, "coprocName");
  }
  return an.processors.emplace(key, names).first->second;
}

/* The readable line: the answer's pieces joined with ", ", then the library's message. */
static void readable_line(Analysis &an, std::string_view file, const CliValue &r, const FamilyNames *family,
                          const ProcessorNames *processor, std::string_view message) {
  const CliJson &doc = an.answer;
  std::string &line = an.line;
  line.assign(file);
  line += ": ";
  size_t parts = line.size();
  auto add = [&](const std::string &piece) {
    if (line.size() != parts) line += ", ";
    line += piece;
  };
  char hex[32];
  if (int64_t code = int_member(doc, r, "cpuFamilyType")) {
    std::string piece = family->acronym.empty() ? "family " + std::to_string(code) : family->acronym;
    if (!family->service.empty()) piece += " (" + family->service + ")";
    piece += " variant " + std::to_string(int_member(doc, r, "cpuMinorType"));
    if (!processor->cpu.empty()) piece += " \"" + processor->cpu + "\"";
    if (int64_t series = int_member(doc, r, "cpuMinorSeriesType")) {
      snprintf(hex, sizeof hex, "0x%llx", (unsigned long long)(uint32_t)series);
      piece += std::string(" series ") + hex;
    }
    if (int64_t coproc = int_member(doc, r, "cpuCoprocType")) {
      piece += " coprocessor " + std::to_string(coproc);
      if (!processor->coproc.empty()) piece += " \"" + processor->coproc + "\"";
    }
    add(piece);
  }
  if (int64_t width = int_member(doc, r, "binClass")) add(std::to_string(width) + "-bit");
  int64_t format = int_member(doc, r, "binFormat");
  if (format != CPUDETECT_FORMAT_NONE) {
    const char *name = format_name(format);
    add(name ? name : "format " + std::to_string(format));
  }
  int64_t flags = int_member(doc, r, "flags");
  if (format != CPUDETECT_FORMAT_NONE || flags != 0) {
    snprintf(hex, sizeof hex, "0x%08llx", (unsigned long long)(uint32_t)flags);
    add(std::string("flags ") + hex);
  }
  const CliValue *cross = cli_member(doc, r, "fCodeCrossEndian", CliValue::Bool);
  if (cross && cross->flag) add("cross-endian");
  if (!message.empty()) {
    const CliValue *error = cli_member(doc, r, "error", CliValue::Object);
    const CliValue *fatal = error ? cli_member(doc, *error, "fatal", CliValue::Bool) : nullptr;
    if (line.size() != parts) line += "; ";
    if (fatal && fatal->flag) line += "error: ";
    line += message;
  }
}

/* The JSON line: the file, every member of the answer, then the names the library has. */
static void json_line(Analysis &an, std::string_view file, const CliValue &r, const FamilyNames *family,
                      const ProcessorNames *processor) {
  const CliJson &doc = an.answer;
  std::string &line = an.line;
  line.assign("{\"file\":");
  cli_append_text(&line, file);
  for (const CliValue *m = cli_next(doc, r, nullptr); m; m = cli_next(doc, r, m)) {
    line += ',';
    cli_append_text(&line, cli_key(doc, *m));
    line += ':';
    cli_append_json(doc, *m, &line);
  }
  static const ProcessorNames NO_PROCESSOR;
  static const FamilyNames NO_FAMILY;
  const FamilyNames &f = family ? *family : NO_FAMILY;
  const ProcessorNames &p = processor ? *processor : NO_PROCESSOR;
  const struct {
    const char *key;
    const std::string &value;
  } names[] = {
      {",\"cpuAcronym\":", f.acronym},
      {",\"cpuServiceName\":", f.service},
      {",\"cpuName\":", p.cpu},
      {",\"coprocName\":", p.coproc},
  };
  for (const auto &n : names) {
    if (n.value.empty()) continue;
    line += n.key;
    cli_append_text(&line, n.value);
  }
  line += '}';
}

/* What files, or a list or directory that could not be read, leave for the output: whole
** lines for standard output and standard error, written in the order the files were given. */
struct OutcomePiece {
  bool diagnostic;  /* for standard error */
  std::string text; /* the lines, each with its end */
};
struct Outcome {
  std::vector<OutcomePiece> pieces;
  bool failed = false; /* the run's exit status becomes 1 */
};

static void add_line(Outcome *out, bool diagnostic, std::string_view line) {
  if (out->pieces.empty() || out->pieces.back().diagnostic != diagnostic)
    out->pieces.push_back(OutcomePiece{diagnostic, std::string()});
  out->pieces.back().text.append(line);
  out->pieces.back().text += '\n';
}

/* Why the system does not let the file be read, as it says it ("No such file or directory",
** "Permission denied", "Is a directory"); empty when the file opens. */
static std::string system_reason(const std::string &file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return strerror(errno);
  if (S_ISDIR(st.st_mode)) return strerror(EISDIR);
  FILE *f = fopen(file.c_str(), "rb");
  if (!f) return strerror(errno);
  fclose(f);
  return std::string();
}

/* A file that could not be analysed, in text: its line on standard error, as other tools
** report a file, with the system's reason when the library could not read the file at all. */
static void add_failure(Analysis &an, std::string_view file, bool unread, Outcome *out) {
  std::string line = "cpudetect: " + an.line;
  if (unread) {
    std::string reason = system_reason(std::string(file));
    if (!reason.empty()) line += ": " + reason;
  }
  add_line(out, true, line);
}

/* How the library's answer begins for a file that is no object file of any format it knows. */
static const char UNRECOGNIZED[] = "Unrecognized file format";

/* Asks about one file and adds its line to out; none for a file passed over. */
static void analyze_file(Analysis &an, std::string_view file, Outcome *out) {
  an.params.assign("{\"filename\":");
  cli_append_quoted(&an.params, file);
  an.params += '}';
  std::string reason;
  std::string rpc_error; /* a JSON-RPC error instead of a result */
  const CliValue *result = nullptr;
  if (!cli_parse_json(cli_call(*an.lib, "AnalyzeExecFile", an.params), &an.answer, &reason)) {
    rpc_error = "unreadable response: " + reason;
  } else {
    const CliValue &root = an.answer.values[0];
    result = cli_member(an.answer, root, "result", CliValue::Object);
    if (!result) {
      const CliValue *error = cli_member(an.answer, root, "error", CliValue::Object);
      const CliValue *msg = error ? cli_member(an.answer, *error, "message", CliValue::String) : nullptr;
      rpc_error = msg ? std::string(cli_text(an.answer, *msg)) : "no result";
    }
  }
  if (!result) {
    out->failed = true;
    if (an.json) {
      an.line.assign("{\"file\":");
      cli_append_text(&an.line, file);
      an.line += ",\"rpcError\":";
      cli_append_text(&an.line, rpc_error);
      an.line += '}';
      add_line(out, false, an.line);
    } else {
      an.line.assign(file);
      an.line += ": error: ";
      an.line += rpc_error;
      add_failure(an, file, false, out);
    }
    return;
  }
  const CliValue *error = cli_member(an.answer, *result, "error", CliValue::Object);
  const CliValue *msg = error ? cli_member(an.answer, *error, "msg", CliValue::String) : nullptr;
  std::string_view message = msg ? cli_text(an.answer, *msg) : std::string_view();
  if (an.skip_unrecognized && message.starts_with(UNRECOGNIZED)) return;
  out->failed = out->failed || !message.empty();
  /* The lookups below read into their own document, so result stays valid. */
  const FamilyNames *family = nullptr;
  const ProcessorNames *processor = nullptr;
  if (int64_t code = int_member(an.answer, *result, "cpuFamilyType")) {
    family = &family_names(an, code);
    processor = &processor_names(an, code, int_member(an.answer, *result, "cpuMinorType"),
                                 int_member(an.answer, *result, "cpuCoprocType"));
  }
  if (an.json) {
    json_line(an, file, *result, family, processor);
    add_line(out, false, an.line);
  } else if (message.empty()) {
    readable_line(an, file, *result, family, processor, message);
    add_line(out, false, an.line);
  } else {
    readable_line(an, file, *result, family, processor, message);
    add_failure(an, file, int_member(an.answer, *result, "binFormat") == CPUDETECT_FORMAT_NONE, out);
  }
}

/* The output of a run, written by one thread at a time. */
struct Output {
  int status;
};

static void write_outcome(Output &out, const Outcome &outcome) {
  for (const OutcomePiece &piece : outcome.pieces) {
    if (piece.diagnostic)
      cli_err(piece.text);
    else
      cli_out(piece.text);
  }
  if (outcome.failed) out.status = CLI_ANSWERED_ERROR;
}

/* Threads analysing the files of one run. The files go in batches of up to BATCH_FILES,
** numbered in the order given, into a ring of WINDOW_PER_JOB slots per thread; a batch's
** lines leave once every batch before it has left, written by whichever thread completes the
** front of the ring. A full ring holds up whoever gives the files, so memory stays bounded
** however many there are. A batch is given short whenever a thread waits for work, or the
** names may not come at once, so no file waits for others that are not there. */
static const unsigned WINDOW_PER_JOB = 4;
static const size_t BATCH_FILES = 16;

struct Slot {
  std::vector<std::string> files; /* to analyse, until a thread takes them */
  Outcome outcome;
  bool done; /* outcome is ready to leave */
};

struct Pool {
  const CliLibrary *lib = nullptr;
  bool json = false;
  bool skip_unrecognized = false;
  unsigned jobs = 0; /* the most threads */
  Output *out = nullptr;
  std::atomic<unsigned> idle{0}; /* threads waiting for work */
  std::mutex lock;               /* guards everything below */
  std::condition_variable work;  /* a batch is waiting, or no more will come */
  std::condition_variable room;  /* a slot of the ring is free */
  std::vector<Slot> ring;        /* the batch numbered n is in slot n % size */
  uint64_t next_in = 0;          /* the number the next batch given gets */
  uint64_t next_take = 0;        /* the first number no thread has taken */
  uint64_t next_out = 0;         /* the first number not yet written */
  bool writing = false;          /* a thread is writing outcomes */
  bool ended = false;            /* every file has been given */
  std::vector<std::thread> threads;
};

/* Writes every outcome at the front of the ring that is ready, unless another thread is
** already doing so (it will see these too). The lock is held on entry and on return, and let
** go while writing. */
static void write_ready(Pool &pool, std::unique_lock<std::mutex> &hold) {
  if (pool.writing) return;
  pool.writing = true;
  std::vector<Outcome> ready;
  for (;;) {
    while (pool.next_out < pool.next_in && pool.ring[pool.next_out % pool.ring.size()].done) {
      Slot &slot = pool.ring[pool.next_out % pool.ring.size()];
      ready.push_back(std::move(slot.outcome));
      slot.outcome = Outcome{};
      slot.done = false;
      pool.next_out++;
    }
    if (ready.empty()) break;
    pool.room.notify_one();
    hold.unlock();
    for (const Outcome &outcome : ready)
      write_outcome(*pool.out, outcome);
    ready.clear();
    hold.lock();
  }
  pool.writing = false;
}

/* The next batch to analyse, swapped into files, waiting for one; false when none is left.
** Outcomes given ready (diagnostics) are passed over. */
static bool take_batch(Pool &pool, uint64_t *number, std::vector<std::string> *files) {
  std::unique_lock<std::mutex> hold(pool.lock);
  for (;;) {
    pool.next_take = std::max(pool.next_take, pool.next_out);
    while (pool.next_take < pool.next_in && pool.ring[pool.next_take % pool.ring.size()].done)
      pool.next_take++;
    if (pool.next_take < pool.next_in) break;
    if (pool.ended) return false;
    pool.idle++;
    pool.work.wait(hold);
    pool.idle--;
  }
  *number = pool.next_take++;
  files->swap(pool.ring[*number % pool.ring.size()].files);
  return true;
}

static void analysis_thread(Pool *pool) {
  Analysis an{pool->lib, pool->json, pool->skip_unrecognized, {}, {}, {}, {}, {}, {}};
  uint64_t number = 0;
  std::vector<std::string> files;
  while (take_batch(*pool, &number, &files)) {
    Outcome outcome;
    for (const std::string &file : files)
      analyze_file(an, file, &outcome);
    files.clear();
    std::unique_lock<std::mutex> hold(pool->lock);
    Slot &slot = pool->ring[number % pool->ring.size()];
    slot.outcome = std::move(outcome);
    slot.done = true;
    write_ready(*pool, hold);
  }
}

/* Puts a batch of files (ready null; files is left with an empty vector) or a ready outcome
** into the ring, once it has room, and starts another thread while batches wait and fewer
** than jobs run. */
static void pool_give(Pool &pool, std::vector<std::string> *files, Outcome *ready) {
  std::unique_lock<std::mutex> hold(pool.lock);
  pool.room.wait(hold, [&] { return pool.next_in - pool.next_out < pool.ring.size(); });
  Slot &slot = pool.ring[pool.next_in % pool.ring.size()];
  pool.next_in++;
  if (ready) {
    slot.outcome = std::move(*ready);
    slot.done = true;
    write_ready(pool, hold);
    return;
  }
  slot.files.swap(*files);
  if (pool.threads.size() < pool.jobs && pool.threads.size() < pool.next_in - pool.next_take)
    pool.threads.emplace_back(analysis_thread, &pool);
  pool.work.notify_one();
}

/* One run of analyze: the files in the order given, analysed on this thread (-j 1) or by
** a pool of threads. */
struct Run {
  Analysis an; /* this thread's, for -j 1 */
  Output out;
  Pool *pool;                     /* null for -j 1 */
  std::vector<std::string> batch; /* files not yet given to the pool */
};

/* Gives the pool the files gathered so far. */
static void give_batch(Run &run) {
  if (run.pool && !run.batch.empty()) pool_give(*run.pool, &run.batch, nullptr);
}

static void give_file(Run &run, std::string file) {
  if (run.pool) {
    run.batch.push_back(std::move(file));
    if (run.batch.size() >= BATCH_FILES || run.pool->idle.load(std::memory_order_relaxed) > 0)
      give_batch(run);
    return;
  }
  Outcome outcome;
  analyze_file(run.an, file, &outcome);
  write_outcome(run.out, outcome);
}

/* A failure to read a list or a directory: said on standard error, after the lines of the
** files given before it, and the run's status says it. */
static void report(Run &run, const std::string &what) {
  Outcome outcome;
  add_line(&outcome, true, "cpudetect: " + what);
  outcome.failed = true;
  if (run.pool) {
    give_batch(run);
    pool_give(*run.pool, nullptr, &outcome);
  } else {
    write_outcome(run.out, outcome);
  }
}

#if defined(_WIN32)
static int open_list(const char *path) {
  return _open(path, _O_RDONLY | _O_BINARY);
}
static long read_list(int fd, char *into, unsigned size) {
  return _read(fd, into, size);
}
static void close_list(int fd) {
  _close(fd);
}
#else
static int open_list(const char *path) {
  return open(path, O_RDONLY | O_CLOEXEC);
}
static long read_list(int fd, char *into, unsigned size) {
  ssize_t n;
  do
    n = read(fd, into, size);
  while (n < 0 && errno == EINTR);
  return (long)n;
}
static void close_list(int fd) {
  close(fd);
}
#endif

/* Gives the file a line of a list names: the line up to a NUL byte, as a C string ends,
** without its CR; none for an empty line. */
static void give_name(Run &run, std::string_view line) {
  line = line.substr(0, line.find('\0'));
  while (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  if (!line.empty()) give_file(run, std::string(line));
}

/* -f LIST: one file name per line; "-" is standard input. A line's end may be "\r\n". The
** names are read as they come: a read waits only once every name before it has been given. */
static void analyze_list(Run &run, const char *list) {
  bool standard_input = strcmp(list, "-") == 0;
  int fd = standard_input ? 0 : open_list(list);
  if (fd < 0) {
    report(run, std::string("cannot read ") + list + ": " + strerror(errno));
    return;
  }
  std::string text; /* read, not yet cut into names */
  char chunk[65536];
  for (;;) {
    give_batch(run);
    long got = read_list(fd, chunk, sizeof chunk);
    if (got < 0) report(run, std::string("cannot read ") + list + ": " + strerror(errno));
    if (got <= 0) break;
    text.append(chunk, (size_t)got);
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      give_name(run, std::string_view(text).substr(at, end - at));
    text.erase(0, at);
  }
  give_name(run, text);
  if (!standard_input) close_list(fd);
}

#if defined(_WIN32)
static const char SEPARATOR = '\\';
static bool is_separator(char ch) {
  return ch == '\\' || ch == '/';
}
#else
static const char SEPARATOR = '/';
static bool is_separator(char ch) {
  return ch == '/';
}
#endif

static std::string join(const std::string &dir, const std::string &name) {
  if (!dir.empty() && is_separator(dir.back())) return dir + name;
  return dir + SEPARATOR + name;
}

/* What a walk does with one entry of a directory. */
enum EntryKind { ENTRY_SKIP, ENTRY_FILE, ENTRY_DIRECTORY };
struct Entry {
  std::string name;
  EntryKind kind;
};

/* The entries of dir but "." and "..", sorted by name; false when it cannot be read. A
** symbolic link to a regular file counts as a file; one to a directory is skipped, and
** so is whatever is neither (devices, pipes, sockets: reading one could block forever). */
static bool list_directory(const std::string &dir, std::vector<Entry> *entries, std::string *why) {
#if defined(_WIN32)
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(join(dir, "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    *why = "error " + std::to_string(GetLastError());
    return false;
  }
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    DWORD a = data.dwFileAttributes;
    EntryKind kind = ENTRY_FILE;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
      kind = a & FILE_ATTRIBUTE_REPARSE_POINT ? ENTRY_SKIP : ENTRY_DIRECTORY;
    else if (a & FILE_ATTRIBUTE_DEVICE)
      kind = ENTRY_SKIP;
    entries->push_back(Entry{name, kind});
  } while (FindNextFileA(find, &data));
  FindClose(find);
#else
  DIR *d = opendir(dir.c_str());
  if (!d) {
    *why = strerror(errno);
    return false;
  }
  while (const dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    entries->push_back(Entry{e->d_name, ENTRY_SKIP});
  }
  closedir(d);
  for (Entry &entry : *entries) {
    struct stat st, target;
    std::string path = join(dir, entry.name);
    if (lstat(path.c_str(), &st) != 0) continue; /* gone since the listing */
    if (S_ISREG(st.st_mode))
      entry.kind = ENTRY_FILE;
    else if (S_ISDIR(st.st_mode))
      entry.kind = ENTRY_DIRECTORY;
    else if (S_ISLNK(st.st_mode) && stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
      entry.kind = ENTRY_FILE;
  }
#endif
  std::sort(entries->begin(), entries->end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
  return true;
}

/* Whether path names a directory; false with the reason in why when it names nothing. */
static bool is_directory(const std::string &path, bool *directory, std::string *why) {
#if defined(_WIN32)
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    *why = "error " + std::to_string(GetLastError());
    return false;
  }
  *directory = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = strerror(errno);
    return false;
  }
  *directory = S_ISDIR(st.st_mode);
#endif
  return true;
}

/* -r DIR: every regular file below dir, depth first, each directory's entries in order. */
static void analyze_tree(Run &run, const std::string &dir) {
  std::vector<Entry> entries;
  std::string why;
  if (!list_directory(dir, &entries, &why)) {
    report(run, "cannot read directory " + dir + ": " + why);
    return;
  }
  for (const Entry &entry : entries) {
    if (entry.kind == ENTRY_FILE) give_file(run, join(dir, entry.name));
    if (entry.kind == ENTRY_DIRECTORY) analyze_tree(run, join(dir, entry.name));
  }
}

/* The processors this process may run on, at least 1. */
static unsigned available_processors(void) {
#if defined(_WIN32)
  DWORD_PTR process_mask = 0, system_mask = 0;
  /* A process of a machine with several processor groups may run in all of them. */
  if (GetActiveProcessorGroupCount() > 1)
    return std::max<DWORD>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS), 1);
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask) {
    unsigned n = 0;
    for (; process_mask; process_mask &= process_mask - 1)
      n++;
    return n;
  }
  return std::max<DWORD>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS), 1);
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return (unsigned)CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN); /* more processors than a cpu_set_t holds */
  return n > 0 ? (unsigned)n : 1;
#endif
}

int cli_analyze(const CliLibrary &lib, const CliArgs &args) {
  if (args.operands.empty()) {
    fprintf(stderr, "cpudetect: analyze takes one or more files (see cpudetect --help)\n");
    return CLI_USAGE;
  }
  unsigned jobs = args.jobs ? args.jobs : std::min(available_processors(), CLI_MAX_JOBS);
  bool from_input = false;
  for (const CliOperand &operand : args.operands)
    from_input = from_input || (operand.kind == CliOperand::List && strcmp(operand.text, "-") == 0);
  if (from_input) cli_out_eager(true);
  Run run{
      Analysis{&lib, args.json, args.skip_unrecognized, {}, {}, {}, {}, {}, {}}, Output{CLI_OK}, nullptr, {}};
  Pool pool;
  if (jobs > 1) {
    pool.lib = &lib;
    pool.json = args.json;
    pool.skip_unrecognized = args.skip_unrecognized;
    pool.jobs = jobs;
    pool.out = &run.out;
    pool.ring.resize((size_t)jobs * WINDOW_PER_JOB);
    run.pool = &pool;
  }
  for (const CliOperand &operand : args.operands) {
    switch (operand.kind) {
    case CliOperand::Word:
      give_file(run, operand.text);
      break;
    case CliOperand::List:
      analyze_list(run, operand.text);
      break;
    case CliOperand::Tree: {
      /* A DIR that names a file is analysed as that file, as a FILE would be. */
      bool directory = false;
      std::string why;
      if (!is_directory(operand.text, &directory, &why))
        report(run, std::string("cannot read directory ") + operand.text + ": " + why);
      else if (directory)
        analyze_tree(run, operand.text);
      else
        give_file(run, operand.text);
      break;
    }
    }
  }
  if (run.pool) {
    give_batch(run);
    {
      std::lock_guard<std::mutex> hold(pool.lock);
      pool.ended = true;
    }
    pool.work.notify_all();
    for (std::thread &thread : pool.threads)
      thread.join();
  }
  cli_out_flush();
  return run.out.status;
}
