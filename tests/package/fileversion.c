/*
** Prints a Windows file's version resource as the system reads it: the fixed file and
** product versions, then the product version, original file name and copyright of its
** string table.
** Usage: fileversion FILE. Exit status 1 when the file has no version resource.
*/
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

/* One text of the U.S. English, Unicode string table, or null. */
static const char *string_value(void *info, const char *name) {
  char path[128];
  char *value = NULL;
  UINT length = 0;
  snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
  return VerQueryValueA(info, path, (void **)&value, &length) && length > 0 ? value : NULL;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: fileversion FILE\n", stderr);
    return 2;
  }
  DWORD size = GetFileVersionInfoSizeA(argv[1], NULL);
  void *info = size ? malloc(size) : NULL;
  VS_FIXEDFILEINFO *fixed = NULL;
  UINT length = 0;
  if (!info || !GetFileVersionInfoA(argv[1], 0, size, info) ||
      !VerQueryValueA(info, "\\", (void **)&fixed, &length) || length < sizeof *fixed) {
    fprintf(stderr, "fileversion: %s has no version resource (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  printf("FileVersion %lu.%lu.%lu.%lu\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
         HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  printf("ProductVersion %lu.%lu.%lu.%lu\n", HIWORD(fixed->dwProductVersionMS),
         LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
         LOWORD(fixed->dwProductVersionLS));
  const char *product = string_value(info, "ProductVersion");
  const char *original = string_value(info, "OriginalFilename");
  const char *copyright = string_value(info, "LegalCopyright");
  printf("ProductVersion text %s\n", product ? product : "(none)");
  printf("OriginalFilename text %s\n", original ? original : "(none)");
  printf("LegalCopyright text %s\n", copyright ? copyright : "(none)");
  free(info);
  return 0;
}
