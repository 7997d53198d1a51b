/*
** Start-up: the program path, the program name it gives the messages, default file mode,
** memory priority, sockets start-up, switch initialisation and the view-path mode of the
** file layer.
*/
#ifndef CPUDETECT_STARTUP_STARTUP_H
#define CPUDETECT_STARTUP_STARTUP_H

extern char *gen_program_path; /* owned copy of the program path, or null */
extern bool ThreadLogSetUpDone;

void gen_init(int *argc, char **argv, int viewpath_mode);
void gen_init_from_program_path(const char *program_path, int viewpath_mode);

#endif
