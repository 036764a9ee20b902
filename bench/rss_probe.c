/* Runs a program and writes the peak resident set size of its run, in KiB, to a file.
   Usage: rss_probe RESULT_FILE PROGRAM [ARG...]; exits with the program's exit status.

   Linux charges a child's peak RSS with that of the process it was spawned from (the memory the
   child had before exec), so a large timing driver would hide a small hook behind its own size.
   This static program spawns the measured one from a process a fraction of its size. */
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: rss_probe RESULT_FILE PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) {
    perror("rss_probe: cannot start the program");
    return 2;
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("rss_probe: cannot reap the program");
    return 2;
  }
  FILE* result = fopen(argv[1], "w");
  if (result == NULL || fprintf(result, "%ld\n", usage.ru_maxrss) < 0 || fclose(result) != 0) {
    perror("rss_probe: cannot write the result");
    return 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
