/*
** Start-up: the process-wide program path that the installation lookups read, the program
** name handed to the messages, and the start-up sequence that sets them.
*/
#include "startup/startup.h"

#include "eventlog/eventlog.h"
#include "platform/platform.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/text.h"
#include "switches/switches.h"

char *gen_program_path = nullptr;
bool ThreadLogSetUpDone = false;

static bool switches_initialised = false;
static int sockets_result = 0;

void gen_init(int *argc, char **argv, int viewpath_mode) {
  plat_set_memory_priority();
  /* Never used afterwards and never shut down: the host may rely on the layer being up. */
  sockets_result = plat_sockets_startup();
  (void)sockets_result;

  /* A relative first argument says nothing reliable about where the program lives. */
  const char *path = argv && (!argc || *argc > 0) ? argv[0] : nullptr;
  char *own_path = nullptr;
  if (!gen_is_absolute_path(path)) {
    own_path = (char *)gen_calloc(1, 261);
    plat_executable_path(own_path, 261);
    path = own_path;
  }
  const char *base = gen_basename(path);

  plat_set_binary_default_mode();

  gen_free(gen_program_path);
  const char *ext = gen_extension(base);
  char *name = ext && gen_strequal(ext, "exe") ? gen_replace_extension(base, nullptr) : gen_strdup(base);
  gen_set_program_name(name);
  gen_free(name);
  gen_program_path = gen_strdup(path);

  if (!switches_initialised) {
    gen_switch_init(argc, argv);
    switches_initialised = true;
  }
  if (!ThreadLogSetUpDone) LUMEN_GetThreadBuffer();
  ThreadLogSetUpDone = true;
  gen_viewpathing(viewpath_mode);
  gen_free(own_path);
}

void gen_init_from_program_path(const char *program_path, int viewpath_mode) {
  int argc = 1;
  char *argv[2] = {const_cast<char *>(program_path), nullptr};
  gen_init(&argc, argv, viewpath_mode);
}
