/*
** The process environment: reading and setting variables, and the system-version question
** held once it has been asked of the platform layer.
*/
#include "support/env.h"

#include <cstdlib>

#include "platform/platform.h"

const char *gen_getenv(const char *name, const char *default_value) {
  if (!name || !*name) return default_value;
  const char *value = getenv(name);
  return (value && *value) ? value : default_value;
}

int gen_setenv(const char *name, const char *value) {
  if (!name || !*name) return 0;
  return plat_setenv(name, value ? value : "") ? 1 : 0;
}

int gen_is_xp_or_later(void) {
  static int answer = -1;
  if (answer < 0) answer = plat_is_xp_or_later() ? 1 : 0;
  return answer;
}
