/* Starts a child program on behalf of a test process, which spawns it instead of forking (see
 * netlab.cpp): the program dies with the process that started it, as a forked child arranges
 * for itself, and then takes this process's place.
 *   mfpdevice-exec <id of the starting process> <program> [argument...]
 * Exit codes: 126 when the starting process had already ended, 127 when the program cannot be
 * run (with "set-up failed: exec <program>: <reason>" on standard error). */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: mfpdevice-exec <id of the starting process> <program> [argument...]\n", stderr);
    return 2;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  /* Ended before the line above: no signal would come. */
  if (getppid() != (pid_t)strtol(argv[1], NULL, 10)) return 126;
  execvp(argv[2], argv + 2);
  fprintf(stderr, "set-up failed: exec %s: %s\n", argv[2], strerror(errno));
  return 127;
}
