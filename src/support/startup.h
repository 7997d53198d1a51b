/*
** Support library start-up: program path and name, default file mode, memory priority,
** sockets start-up, switch initialisation and the view-path mode of the file layer.
*/
#ifndef CPUDETECT_SUPPORT_STARTUP_H
#define CPUDETECT_SUPPORT_STARTUP_H

extern char *gen_program_path; /* owned copy of the program path, or null */
extern char *gen_program_name; /* base name without ".exe", or null */
extern bool ThreadLogSetUpDone;

void gen_init(int *argc, char **argv, int viewpath_mode);
void gen_init_from_program_path(const char *program_path, int viewpath_mode);
/* The program name messages print, or null before start-up. */
const char *gen_get_program_name(void);

#endif
