/*
** A test installation in a temporary directory: a program file and, depending on the
** layout, the target and defaults directories where the library looks for its data files.
*/
#ifndef CPUDETECT_TESTS_TESTLIB_INSTALL_TREE_H
#define CPUDETECT_TESTS_TESTLIB_INSTALL_TREE_H

#include <string>

#include "testlib/testlib.h"

namespace testlib {

enum class InstallLayout {
  Installed,        /* tools/bin holds the program, target/ and defaults/ */
  SourceTree,       /* work/build/bin holds the program; work/build/src/target and
                       work/build/src/configuration/defaults hold the data */
  RedirectRelative, /* tools/bin/.redirect_host32 says "../common"; tools/common is installed */
  RedirectAbsolute, /* the redirect file names tools/common by its absolute path */
  RedirectEmpty,    /* the redirect file's first line is empty: data relative to the working directory */
};

/* Paths are in the form the library writes them (native separators, no trailing one). */
struct InstallTree {
  TempDir root;
  std::string program_dir;  /* the program's directory */
  std::string program;      /* absolute path of the program file ("host", "host.exe" on Windows) */
  std::string install_dir;  /* what the installation directory comes out as */
  std::string target_dir;   /* where processor definition files go */
  std::string defaults_dir; /* the site default configuration directory: name lists go here */

  explicit InstallTree(InstallLayout layout);

  /* Write a file below the target or defaults directory (made when missing); give its path.
  ** For RedirectEmpty, whose directories are relative, they land below the working directory. */
  std::string write_target(const std::string &name, const std::string &bytes) const;
  std::string write_defaults(const std::string &name, const std::string &bytes) const;
};

/* A path with the platform's native separators. */
std::string native_path(const std::string &path);

} // namespace testlib

#endif
