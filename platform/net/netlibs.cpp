/*
 * Loads libcurl and the two LDAP libraries at run time and hands out tables of pointers into them.
 * Curl() and Ldap() each hold the outcome of a single load in a function-local static, so the
 * first caller does the work and other threads arriving meanwhile wait for it. A failed load is
 * kept as null as well and is not tried again in that process, so a caller has to test the table
 * before using it.
 */
#include "netlibs.h"

#include <dlfcn.h>

#include <cstdio>

namespace plat::net {
namespace {

// The library by its file name (the build gives each library's SONAME); kept for the life of
// the process, as a linked one would be.
void* Open(const char* file) {
  // RTLD_NOW resolves the symbols here, so an unmet dependency fails the load instead of a later
  // call. RTLD_LOCAL keeps the library's names out of the lookups of others.
  void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!lib) std::fprintf(stderr, "platform: cannot load %s: %s\n", file, dlerror());
  return lib;
}

// Fills `slot` with the library's `name`; false, said on standard error, when it has none.
template <typename F>
bool Find(void* lib, const char* file, const char* name, F& slot) {
  // F is deduced from the slot, so a table member declared from the library's own header gives the
  // pointer its type.
  slot = reinterpret_cast<F>(dlsym(lib, name));
  if (!slot) std::fprintf(stderr, "platform: %s has no %s\n", file, name);
  return slot != nullptr;
}

const CurlCalls* LoadCurl() {
  const char* file = MFP_LIBCURL_FILE;
  void* lib = Open(file);
  if (!lib) return nullptr;
  // Static, because the returned address must outlive this call.
  static CurlCalls c;
  decltype(&curl_global_init) global_init = nullptr;
  // The chain stops at the first missing name, so one message is printed and the part-filled table
  // is not given out.
  bool ok =
      Find(lib, file, "curl_global_init", global_init) && Find(lib, file, "curl_easy_init", c.easy_init) &&
      Find(lib, file, "curl_easy_cleanup", c.easy_cleanup) && Find(lib, file, "curl_easy_setopt", c.easy_setopt) &&
      Find(lib, file, "curl_easy_perform", c.easy_perform) && Find(lib, file, "curl_easy_getinfo", c.easy_getinfo) &&
      Find(lib, file, "curl_easy_strerror", c.easy_strerror) && Find(lib, file, "curl_easy_escape", c.easy_escape) &&
      Find(lib, file, "curl_free", c.free) && Find(lib, file, "curl_slist_append", c.slist_append) &&
      Find(lib, file, "curl_slist_free_all", c.slist_free_all);
  if (!ok) return nullptr;
  // Once, before any handle; the static's initialisation keeps other threads out meanwhile.
  if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    std::fprintf(stderr, "platform: %s did not initialise (%d)\n", file, static_cast<int>(rc));
    return nullptr;
  }
  return &c;
}

const LdapCalls* LoadLdap() {
  const char* file = MFP_LIBLDAP_FILE;
  const char* ber_file = MFP_LIBLBER_FILE;
  void* lib = Open(file);
  // liblber is tried only once libldap is open; a failure of either gives null.
  void* ber = lib ? Open(ber_file) : nullptr;
  if (!ber) return nullptr;
  static LdapCalls c;
  // The last name is a data symbol, not a function: its address is itself the option value.
  bool ok = Find(lib, file, "ldap_initialize", c.initialize) && Find(lib, file, "ldap_set_option", c.set_option) &&
            Find(lib, file, "ldap_get_option", c.get_option) && Find(lib, file, "ldap_unbind_ext_s", c.unbind_ext_s) &&
            Find(lib, file, "ldap_sasl_bind_s", c.sasl_bind_s) &&
            Find(lib, file, "ldap_sasl_interactive_bind_s", c.sasl_interactive_bind_s) &&
            Find(lib, file, "ldap_search_ext_s", c.search_ext_s) &&
            Find(lib, file, "ldap_count_entries", c.count_entries) &&
            Find(lib, file, "ldap_first_entry", c.first_entry) && Find(lib, file, "ldap_next_entry", c.next_entry) &&
            Find(lib, file, "ldap_first_attribute", c.first_attribute) &&
            Find(lib, file, "ldap_next_attribute", c.next_attribute) &&
            Find(lib, file, "ldap_get_values_len", c.get_values_len) &&
            Find(lib, file, "ldap_value_free_len", c.value_free_len) && Find(lib, file, "ldap_msgfree", c.msgfree) &&
            Find(lib, file, "ldap_memfree", c.memfree) && Find(ber, ber_file, "ber_free", c.ber_free) &&
            Find(ber, ber_file, "ber_pvt_opt_on", c.opt_on);
  return ok ? &c : nullptr;
}

}  // namespace

const CurlCalls* Curl() {
  static const CurlCalls* calls = LoadCurl();
  return calls;
}

const LdapCalls* Ldap() {
  static const LdapCalls* calls = LoadLdap();
  return calls;
}

}  // namespace plat::net
