/*
** The process environment: reading and setting variables, and the system-version question
** held once it has been asked of the platform layer.
*/
#include "support/env.h"

#include <atomic>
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
  // Filled once, by whichever thread asks first; the answer is the same whoever stores it.
  static std::atomic<int> answer{-1};
  int known = answer.load(std::memory_order_relaxed);
  if (known < 0) {
    known = plat_is_xp_or_later() ? 1 : 0;
    answer.store(known, std::memory_order_relaxed);
  }
  return known;
}
