/*
** The shared library's own translation unit. Every export is defined in the core archive,
** which is linked in whole; this file only gives the library target a source of its own.
*/
#include "cpudetect/cpudetect.h"
