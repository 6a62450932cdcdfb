// Preloaded into the tests' vsftpd: inside the test's user namespace setgroups(2) is denied
// (only the test's own user and group exist there, so there are no supplementary groups to
// drop or set). vsftpd stops at a refused setgroups; this makes the refusal a no-op.
#include <errno.h>
#include <grp.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int setgroups(size_t size, const gid_t* list) {
  long rc = syscall(SYS_setgroups, size, list);
  if (rc == 0) return 0;
  if (errno == EPERM) return 0;
  return -1;
}

// glibc's initgroups sets the groups without going through the symbol above.
extern "C" __attribute__((visibility("default"))) int initgroups(const char*, gid_t group) {
  return setgroups(1, &group);
}
