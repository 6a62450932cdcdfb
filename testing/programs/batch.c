/* Runs a batch of one test program's tests in one process, for CTest:
 *   mfptest-batch <test program> <test name>...
 * A test's first touches of memory (its code, the heap, the sanitizer's tables) cost more than
 * most tests themselves in the sanitizer build; tests that share a process pay them once.
 * When the batch fails, each of its tests runs again in a process of its own, as it would
 * without batches, and the batch fails only if one of them fails there: a test may leave state
 * in its process (a network namespace, a registered hook) that the next one does not expect.
 * The output says which tests failed, in the batch and on their own. */
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/* The program with --gtest_filter=<names joined by ':'>; its exit status as waitpid gives it,
 * or -1 when it could not be started. */
static int run(const char* program, char** names, int count) {
  size_t length = sizeof "--gtest_filter=";
  for (int i = 0; i < count; ++i) length += strlen(names[i]) + 1;
  char* filter = malloc(length);
  if (!filter) return -1;
  strcpy(filter, "--gtest_filter=");
  for (int i = 0; i < count; ++i) {
    if (i) strcat(filter, ":");
    strcat(filter, names[i]);
  }
  char* argv[] = {(char*)program, filter, NULL};
  fflush(stdout);
  pid_t pid;
  int status = -1;
  const int e = posix_spawn(&pid, program, NULL, NULL, argv, environ);
  if (e != 0) {
    printf("mfptest-batch: cannot start %s: %s\n", program, strerror(e));
  } else {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  free(filter);
  return status;
}

static void describe(int status, char* out, size_t size) {
  if (status == -1) snprintf(out, size, "not started");
  else if (WIFSIGNALED(status)) snprintf(out, size, "signal %d", WTERMSIG(status));
  else snprintf(out, size, "exit code %d", WEXITSTATUS(status));
}

static int passed(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: mfptest-batch <test program> <test name>...\n", stderr);
    return 2;
  }
  const char* program = argv[1];
  char** names = argv + 2;
  const int count = argc - 2;
  char how[64];
  const int status = run(program, names, count);
  if (passed(status)) return 0;
  describe(status, how, sizeof how);
  printf("\nmfptest-batch: the batch ended with %s; each of its %d tests runs again on its own\n", how, count);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const int alone = run(program, names + i, 1);
    if (passed(alone)) {
      printf("mfptest-batch: %s passed on its own\n", names[i]);
    } else {
      describe(alone, how, sizeof how);
      printf("mfptest-batch: %s FAILED on its own (%s)\n", names[i], how);
      ++failures;
    }
  }
  if (failures) {
    printf("mfptest-batch: %d of the batch's %d tests failed on their own\n", failures, count);
    return 1;
  }
  printf("mfptest-batch: every test passed on its own; the batch failed only with them together\n");
  return 0;
}
