/* Link-time stand-in for dlopen in the fully static vyr, wired in with -Wl,--wrap=dlopen.
   SQLite's Unix layer refers to dlopen for loadable extensions, which vyr never enables. glibc's
   static dlopen would need the shared libraries of the very glibc it was linked with at run time,
   and the linker warns about it; this stand-in loads nothing and fails like a missing library. */
#include <stddef.h>

void* __wrap_dlopen(const char* file, int mode) {
  (void)file;
  (void)mode;
  return NULL;
}
