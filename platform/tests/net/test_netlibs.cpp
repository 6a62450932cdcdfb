// OpenLDAP and libcurl come into a process with its first directory bind and its first Internet
// session, not with the platform library: few processes use them, and loading them (and
// the thirty libraries they need) at every start cost more than anything else a start does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "mfptest/root.h"
#include "win/wininet.h"
#include "win/winldap.h"

namespace {

bool Loaded(const char* file) {
  void* lib = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  if (lib) dlclose(lib);  // the look-up's own reference
  return lib != nullptr;
}

// A fresh process: what it has loaded after each step, as its exit code.
MFPTEST_CHILD(net_libraries) {
  if (Loaded(MFP_LIBCURL_FILE) || Loaded(MFP_LIBLDAP_FILE)) return 2;
  char host[] = "127.0.0.1";
  LDAP* ld = ldap_initA(host, 1);  // nothing listens on port 1 of loopback
  if (!ld) return 3;
  if (Loaded(MFP_LIBLDAP_FILE)) return 4;  // the handle alone needs no library
  if (ldap_simple_bind_sA(ld, nullptr, nullptr) != LDAP_SERVER_DOWN) return 5;
  if (!Loaded(MFP_LIBLDAP_FILE) || !Loaded(MFP_LIBLBER_FILE) || Loaded(MFP_LIBCURL_FILE)) return 6;
  ldap_unbind(ld);
  // libcurl needs libldap itself, so it comes second.
  HINTERNET session = InternetOpenA("netlibs", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!session) return 7;
  if (!Loaded(MFP_LIBCURL_FILE)) return 8;
  InternetCloseHandle(session);
  return 0;
}

TEST(NetLibraries, LibldapComesWithTheFirstBindAndLibcurlWithTheFirstSession) {
  const auto r = mfptest::RunChild("net_libraries");
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
