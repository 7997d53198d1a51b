/*
** Installation and configuration directories, derived once from the program path: program,
** installation, site default configuration and target directories, and the working directory.
** Every result is owned here and lives until the process ends, unless said otherwise.
*/
#ifndef CPUDETECT_STARTUP_DIRS_H
#define CPUDETECT_STARTUP_DIRS_H

const char *gen_getprogdir(void);
const char *gen_getinstalldir(int install_type);
const char *gen_getsitedefaultconfigdir(int install_type);
const char *gen_gettargetdir(void);
/* The same two, and *provisional: true while a redirect file of the installation cannot be
** read for want of a resource. The directory is then the one an installation without that
** file has, and the next call looks again; what it holds must not be taken as final. */
const char *gen_getsitedefaultconfigdir_checked(int install_type, bool *provisional);
const char *gen_gettargetdir_checked(bool *provisional);
int gen_is_source_tree(const char *directory);
/* A new text (caller frees) naming where the redirect file in directory points, or null. */
char *gen_redirect_dir(const char *directory, const char *redirect_name);
/* A new absolute text (caller frees), or null for null. */
char *gen_make_absolute(const char *path);
const char *gen_getcwd(void);
/* The user's own data directory (on Windows the roaming application-data folder, on Linux
** the XDG data directory), found on first need; null when there is none. Owned here. */
const char *gen_getuserdatadir(void);

#endif
