/*
** The process environment the library runs in: its variables, shared with the host, and
** the question of the system's version that the installation directories depend on.
*/
#ifndef CPUDETECT_SUPPORT_ENV_H
#define CPUDETECT_SUPPORT_ENV_H

/* The variable's value when it is set and not empty, else default_value. The value belongs
** to the environment: it stays valid only until the variable is next changed. */
const char *gen_getenv(const char *name, const char *default_value);
/* Sets name to value (a null value as the empty text) for the whole process; 1 on success,
** 0 for a null or empty name or when the system refuses. */
int gen_setenv(const char *name, const char *value);
/* 1 on Windows XP (NT 5.1) or later and on every non-Windows system, else 0; asked of the
** system once and held. */
int gen_is_xp_or_later(void);

#endif
