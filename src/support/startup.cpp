/*
** Support library start-up: the process-wide program path and name that messages and the
** installation lookups read, and the start-up sequence that sets them.
*/
#include "support/startup.h"

char *gen_program_path = nullptr;
char *gen_program_name = nullptr;
bool ThreadLogSetUpDone = false;

const char *gen_get_program_name(void) { return gen_program_name; }
