// libcurl (the Internet layer's HTTP and FTP) and OpenLDAP (the directory client), loaded when
// they are first needed instead of at every process start. Linked, they and what they load in
// turn (about thirty libraries: TLS, Kerberos, SSH, HTTP/2, IDN) were the largest part of
// starting any process of the system, though few processes ever make a request.
#pragma once

#include <curl/curl.h>
#include <ldap.h>

namespace plat::net {

struct CurlCalls {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_escape) easy_escape;
  decltype(&curl_free) free;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// libcurl's calls; the first call loads the library and runs its global initialisation. Null
// when the library or one of its calls cannot be found (the reason goes to standard error).
const CurlCalls* Curl();

struct LdapCalls {
  decltype(&ldap_initialize) initialize;
  decltype(&ldap_set_option) set_option;
  decltype(&ldap_get_option) get_option;
  decltype(&ldap_unbind_ext_s) unbind_ext_s;
  decltype(&ldap_sasl_bind_s) sasl_bind_s;
  decltype(&ldap_sasl_interactive_bind_s) sasl_interactive_bind_s;
  decltype(&ldap_search_ext_s) search_ext_s;
  decltype(&ldap_count_entries) count_entries;
  decltype(&ldap_first_entry) first_entry;
  decltype(&ldap_next_entry) next_entry;
  decltype(&ldap_first_attribute) first_attribute;
  decltype(&ldap_next_attribute) next_attribute;
  decltype(&ldap_get_values_len) get_values_len;
  decltype(&ldap_value_free_len) value_free_len;
  decltype(&ldap_msgfree) msgfree;
  decltype(&ldap_memfree) memfree;
  decltype(&ber_free) ber_free;
  // LDAP_OPT_ON, which names liblber's ber_pvt_opt_on.
  void* opt_on;
};

// libldap's and liblber's calls, loaded by the first call; null as for Curl().
const LdapCalls* Ldap();

}  // namespace plat::net
