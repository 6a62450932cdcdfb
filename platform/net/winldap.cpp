// The directory client calls of win/winldap.h over OpenLDAP's libldap and Cyrus SASL.
//
// This file does not include win/winldap.h: its types and result numbers would collide with
// libldap's. It defines the calls under their link names ("winldap_" + the platform's name)
// with the same layouts. The libldap handle is made at the first bind or search, so options
// set before (SSL on, protocol version, referrals, time limit) all reach it.
#include <ldap.h>
#include <sasl/sasl.h>
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/machine.h"
#include "plat/unicode.h"
#include "netlibs.h"

using plat::net::Ldap;

namespace {

using ULONG = std::uint32_t;

// Result numbers of the platform's client that differ from libldap's: libldap's client
// errors are -1 .. -17, the platform's 0x51 .. 0x61 in the same order.
constexpr ULONG kWinNoMemory = 0x5a;
// Both this and the number above fit the mapping in Result: 0x50 + 10 is 0x5a and 0x50 + 12 is
// 0x5c.
constexpr ULONG kWinNotSupported = 0x5c;
// Lies below the client-error range, so it is set directly and not derived from a negative libldap
// code.
constexpr ULONG kWinAuthMethodNotSupported = 0x07;

// Option numbers of the platform.
constexpr int kOptSizeLimit = 0x03;
constexpr int kOptTimeLimit = 0x04;
constexpr int kOptReferrals = 0x08;
constexpr int kOptSsl = 0x0a;
constexpr int kOptProtocolVersion = 0x11;

constexpr ULONG kAuthSimple = 0x80;
constexpr ULONG kAuthNegotiate = 0x0486;
constexpr ULONG kIdentityAnsi = 0x1;

// One per thread, so a failure on one thread does not replace the number another is about to read.
thread_local ULONG g_last_error = 0;

// Turns a libldap code into the platform's number and records it as the last error. Codes from
// zero up pass unchanged; negative ones are mirrored above 0x50, so -1 becomes 0x51 and -9 becomes
// 0x59. Success records 0, clearing an earlier failure.
ULONG Result(int rc) {
  ULONG r = rc >= 0 ? static_cast<ULONG>(rc) : static_cast<ULONG>(0x50 - rc);
  g_last_error = r;
  return r;
}

// The fields are 32 bits wide whatever the width of the system's timeval, so the search copies
// them one by one instead of casting.
struct WinTimeval {
  std::int32_t tv_sec;
  std::int32_t tv_usec;
};
// The length is 32 bits here, unlike libldap's berval, so values are rebuilt in this layout before
// they are returned.
struct WinBerval {
  ULONG bv_len;
  char* bv_val;
};
// Each string comes with its own length, and that length is what gets used; no terminator is
// looked for.
struct WinAuthIdentity {
  unsigned char* User;
  ULONG UserLength;
  unsigned char* Domain;
  ULONG DomainLength;
  unsigned char* Password;
  ULONG PasswordLength;
  ULONG Flags;
};

// A string that wipes its bytes when it goes.
struct Secret {
  std::string text;
  Secret() = default;
  // A null pointer gives an empty text whatever length came with it.
  Secret(const unsigned char* p, ULONG n) : text(p ? reinterpret_cast<const char*>(p) : "", p ? n : 0) {}
  explicit Secret(const char* p) : text(p ? p : "") {}
  // explicit_bzero is used because a plain memset just before destruction may be optimised away.
  ~Secret() { explicit_bzero(text.data(), text.size()); }
  // Not copyable, so the text is not duplicated by accident.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
};

// A host name or an address: letters, digits, '.', '-', '_', and for IPv6 ':' and a '%' zone.
bool IsHostText(const std::string& h) {
  // Characters such as '/', '?', '@' or a space are refused because the host is pasted into a URL
  // by UrlOf, where they would change its meaning.
  if (h.empty() || h.size() > 255) return false;
  for (unsigned char c : h)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '%')) return false;
  return true;
}

}  // namespace

// The caller's handle, made by the init calls and destroyed by unbind. Options are kept here
// whether or not `ld` exists, so Connect can apply them later and get_option can answer without
// libldap. A non-null `ld` also means that Ldap() gave a table.
struct plat_ldap {
  std::string host;
  ULONG port = 389;
  bool ssl = false;
  int version = 3;  // version 2 only when asked for: directories today refuse its binds
  bool referrals = true;
  int time_limit = 0;
  int size_limit = 0;
  LDAP* ld = nullptr;
};

namespace {

std::string UrlOf(const plat_ldap& h) {
  std::string host;
  for (char c : h.host) host += c == '%' ? std::string("%25") : std::string(1, c);
  if (h.host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(h.ssl ? "ldaps://" : "ldap://") + host + ":" + std::to_string(h.port);
}

// Makes the libldap handle on first use; secure handles verify the server, always.
int Connect(plat_ldap* h) {
  if (h->ld) return LDAP_SUCCESS;
  // Reached when the library could not be loaded; Result turns this code into 0x5c.
  if (!Ldap()) return LDAP_NOT_SUPPORTED;
  LDAP* ld = nullptr;
  int rc = Ldap()->initialize(&ld, UrlOf(*h).c_str());
  if (rc != LDAP_SUCCESS) return rc;
  int version = h->version == 2 ? LDAP_VERSION2 : LDAP_VERSION3;
  Ldap()->set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // This option takes one of two special pointer values, not the address of a flag.
  Ldap()->set_option(ld, LDAP_OPT_REFERRALS, h->referrals ? Ldap()->opt_on : LDAP_OPT_OFF);
  Ldap()->set_option(ld, LDAP_OPT_TIMELIMIT, &h->time_limit);
  Ldap()->set_option(ld, LDAP_OPT_SIZELIMIT, &h->size_limit);
  if (h->ssl) {
    int demand = LDAP_OPT_X_TLS_DEMAND;
    // The machine setting, when present, replaces the default bundle of certificate authorities.
    std::string ca = plat::ToUtf8(plat::MachineSetting("LdapCAFile", u""));
    if (ca.empty()) ca = "/etc/ssl/certs/ca-certificates.crt";
    int zero = 0;
    // The order matters: NEWCTX builds the TLS context from the options set before it, so it comes
    // last. If a step fails the new handle is released and `h->ld` stays null, so no connection is
    // made without these settings and a later call starts afresh.
    if (Ldap()->set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) != LDAP_OPT_SUCCESS ||
        Ldap()->set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, ca.c_str()) != LDAP_OPT_SUCCESS ||
        Ldap()->set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &zero) != LDAP_OPT_SUCCESS) {
      Ldap()->unbind_ext_s(ld, nullptr, nullptr);
      return LDAP_LOCAL_ERROR;
    }
  }
  // Stored only once the TLS steps have passed, since the callers take a non-null `ld` as ready
  // for use.
  h->ld = ld;
  return LDAP_SUCCESS;
}

// Borrowed pointers to the Secrets on winldap_ldap_bind_sA's stack, valid for the length of that
// bind.
struct SaslIdentity {
  const Secret* user;
  const Secret* domain;
  const Secret* password;
};

// Answers SASL's prompts during an interactive bind, walking the list up to its end mark. With
// null `defaults`, as in the GSSAPI bind, each answer is the empty text.
int Interact(LDAP*, unsigned, void* defaults, void* prompts) {
  auto* id = static_cast<SaslIdentity*>(defaults);
  for (auto* p = static_cast<sasl_interact_t*>(prompts); p->id != SASL_CB_LIST_END; ++p) {
    const std::string* v = nullptr;
    // Static because SASL reads the answer after this function has returned.
    static const std::string empty;
    switch (p->id) {
      case SASL_CB_AUTHNAME: v = id ? &id->user->text : &empty; break;
      case SASL_CB_PASS: v = id ? &id->password->text : &empty; break;
      case SASL_CB_GETREALM: v = id ? &id->domain->text : &empty; break;
      default: v = &empty; break;  // no authorisation identity of its own
    }
    // The result points straight into the Secret's text, so no unwiped copy is made here; the
    // Secrets must outlive the bind.
    p->result = v->c_str();
    p->len = static_cast<unsigned>(v->size());
  }
  return LDAP_SUCCESS;
}

// The strongest mechanism the server offers that never sends the password, or empty.
std::string PasswordSafeMechanism(LDAP* ld) {
  // A writable array, because libldap's attribute list takes non-const pointers.
  char attr[] = "supportedSASLMechanisms";
  char* attrs[] = {attr, nullptr};
  LDAPMessage* res = nullptr;
  timeval tv{30, 0};
  // Limited to 30 seconds and one entry. If the search fails both flags stay false, and the caller
  // sees no usable mechanism.
  int rc = Ldap()->search_ext_s(ld, "", LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0, nullptr, nullptr, &tv, 1, &res);
  bool scram = false, digest = false;
  if (rc == LDAP_SUCCESS) {
    if (LDAPMessage* e = Ldap()->first_entry(ld, res)) {
      if (berval** vals = Ldap()->get_values_len(ld, e, attr)) {
        for (int i = 0; vals[i]; ++i) {
          // Values are counted, not surely NUL-terminated, so a string is built before comparing.
          std::string m(vals[i]->bv_val, vals[i]->bv_len);
          if (strcasecmp(m.c_str(), "SCRAM-SHA-256") == 0) scram = true;
          if (strcasecmp(m.c_str(), "DIGEST-MD5") == 0) digest = true;
        }
        Ldap()->value_free_len(vals);
      }
    }
  }
  // A failed search can still leave a message behind, so this does not depend on `rc`.
  if (res) Ldap()->msgfree(res);
  // SCRAM wins when both are offered. A server listing just PLAIN and GSSAPI gives the empty
  // result, and the bind is then refused.
  return scram ? "SCRAM-SHA-256" : digest ? "DIGEST-MD5" : "";
}

}  // namespace

#define WINLDAP extern "C" __attribute__((visibility("default")))

// Creates the handle without contacting the server, so a wrong host or port shows up at the first
// bind or search. A host that fails IsHostText gives null with last error 0x59.
WINLDAP plat_ldap* winldap_ldap_sslinitA(char* host, ULONG port, int secure) {
  std::string h = host ? host : "";
  if (!IsHostText(h)) {
    Result(-9);
    return nullptr;
  }
  auto* l = new (std::nothrow) plat_ldap;
  if (!l) {
    g_last_error = kWinNoMemory;
    return nullptr;
  }
  l->host = h;
  // Port 0 asks for the usual one: 636 when secure, 389 otherwise.
  l->port = port ? port : (secure ? 636 : 389);
  l->ssl = secure != 0;
  Result(0);
  return l;
}

WINLDAP plat_ldap* winldap_ldap_initA(char* host, ULONG port) { return winldap_ldap_sslinitA(host, port, 0); }

// Stores the option in the handle and, for all but SSL, passes it on to libldap if the connection
// handle exists already.
WINLDAP ULONG winldap_ldap_set_option(plat_ldap* l, int option, const void* in) {
  if (!l) return Result(-9);
  switch (option) {
    case kOptReferrals: {
      // Either LDAP_OPT_ON/OFF as the pointer itself or a pointer to a ULONG.
      auto v = reinterpret_cast<std::uintptr_t>(in);
      // Only values other than 0 and 1 are followed as a pointer, so the two tests must come
      // first.
      l->referrals = v == 1 ? true : v == 0 ? false : *static_cast<const ULONG*>(in) != 0;
      if (l->ld) Ldap()->set_option(l->ld, LDAP_OPT_REFERRALS, l->referrals ? Ldap()->opt_on : LDAP_OPT_OFF);
      return Result(0);
    }
    case kOptSsl: {
      if (!in) return Result(-9);
      // Reads a pointer-sized value, matching what get_option writes for this option; `in` must
      // point to that much memory.
      bool on = *static_cast<void* const*>(in) != nullptr;
      // The URL scheme and TLS settings were fixed in Connect. Setting the value it already has
      // still succeeds; a change gives 0x5c.
      if (l->ld && on != l->ssl) return Result(-12);  // fixed once connected
      l->ssl = on;
      return Result(0);
    }
    case kOptProtocolVersion:
    case kOptTimeLimit:
    case kOptSizeLimit: {
      if (!in) return Result(-9);
      int v = static_cast<int>(*static_cast<const ULONG*>(in));
      if (option == kOptProtocolVersion) {
        // Other versions are refused before anything is stored, so the handle keeps its old one.
        if (v != 2 && v != 3) return Result(-9);
        l->version = v;
        if (l->ld) Ldap()->set_option(l->ld, LDAP_OPT_PROTOCOL_VERSION, &v);
      } else if (option == kOptTimeLimit) {
        l->time_limit = v;
        if (l->ld) Ldap()->set_option(l->ld, LDAP_OPT_TIMELIMIT, &v);
      } else {
        l->size_limit = v;
        if (l->ld) Ldap()->set_option(l->ld, LDAP_OPT_SIZELIMIT, &v);
      }
      return Result(0);
    }
    default: g_last_error = kWinNotSupported; return kWinNotSupported;
  }
}

// Answers from the stored fields, so it works before any connection. The SSL option writes a whole
// pointer and the others 32 bits; `out` must have room accordingly.
WINLDAP ULONG winldap_ldap_get_option(plat_ldap* l, int option, void* out) {
  if (!l || !out) return Result(-9);
  switch (option) {
    case kOptSsl: *static_cast<void**>(out) = l->ssl ? reinterpret_cast<void*>(1) : nullptr; return Result(0);
    case kOptReferrals: *static_cast<ULONG*>(out) = l->referrals ? 1 : 0; return Result(0);
    case kOptProtocolVersion: *static_cast<ULONG*>(out) = static_cast<ULONG>(l->version); return Result(0);
    case kOptTimeLimit: *static_cast<ULONG*>(out) = static_cast<ULONG>(l->time_limit); return Result(0);
    case kOptSizeLimit: *static_cast<ULONG*>(out) = static_cast<ULONG>(l->size_limit); return Result(0);
    default: g_last_error = kWinNotSupported; return kWinNotSupported;
  }
}

WINLDAP ULONG winldap_ldap_simple_bind_sA(plat_ldap* l, char* dn, char* password) {
  if (!l) return Result(-9);
  int rc = Connect(l);
  if (rc != LDAP_SUCCESS) return Result(rc);
  // A copy that is wiped on return. `cred` points into it, so it has to stay alive across the bind
  // call.
  Secret pw(password);
  berval cred{pw.text.size(), pw.text.data()};
  return Result(Ldap()->sasl_bind_s(l->ld, dn ? dn : "", LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr));
}

// Chooses the bind by `method`: simple goes to the call above, negotiate goes through SASL, and
// anything else gives 0x56 before a connection handle is made.
WINLDAP ULONG winldap_ldap_bind_sA(plat_ldap* l, char* dn, char* cred, ULONG method) {
  if (!l) return Result(-9);
  if (method == kAuthSimple) return winldap_ldap_simple_bind_sA(l, dn, cred);
  if (method != kAuthNegotiate) return Result(-6);
  int rc = Connect(l);
  if (rc != LDAP_SUCCESS) return Result(rc);
  if (!cred) {
    // The current user's credentials.
    return Result(Ldap()->sasl_interactive_bind_s(l->ld, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET, Interact,
                                                  nullptr));
  }
  // For this method `cred` is not text but an identity record behind a char pointer.
  const auto* id = reinterpret_cast<const WinAuthIdentity*>(cred);
  // The strings are read as single bytes, so a record flagged for any other form is refused.
  if (id->Flags != kIdentityAnsi) return Result(-9);
  Secret user(id->User, id->UserLength), domain(id->Domain, id->DomainLength),
      password(id->Password, id->PasswordLength);
  // The mechanisms are read from the server ahead of the bind, on the same handle. With none
  // suitable the call fails instead of falling back to sending the password.
  std::string mech = PasswordSafeMechanism(l->ld);
  if (mech.empty()) {
    g_last_error = kWinAuthMethodNotSupported;
    return kWinAuthMethodNotSupported;
  }
  SaslIdentity sid{&user, &domain, &password};
  return Result(
      Ldap()->sasl_interactive_bind_s(l->ld, nullptr, mech.c_str(), nullptr, nullptr, LDAP_SASL_QUIET, Interact, &sid));
}

WINLDAP ULONG winldap_ldap_search_ext_sA(plat_ldap* l, char* base, ULONG scope, char* filter, char* attrs[],
                                         ULONG attrsonly, void*, void*, WinTimeval* timeout, ULONG size_limit,
                                         LDAPMessage** res) {
  // Cleared first, so the early failures below leave the caller with null and not a stale pointer.
  if (res) *res = nullptr;
  if (!l || !res) return Result(-9);
  int rc = Connect(l);
  if (rc != LDAP_SUCCESS) return Result(rc);
  timeval tv{};
  timeval* tvp = nullptr;
  // A null, zero or negative time-out is passed on as none at all. The fields are copied because
  // the two structures may differ in width.
  if (timeout && (timeout->tv_sec > 0 || timeout->tv_usec > 0)) {
    tv.tv_sec = timeout->tv_sec;
    tv.tv_usec = timeout->tv_usec;
    tvp = &tv;
  }
  rc = Ldap()->search_ext_s(l->ld, base ? base : "", static_cast<int>(scope), filter, attrs,
                            static_cast<int>(attrsonly), nullptr, nullptr, tvp, static_cast<int>(size_limit), res);
  return Result(rc);
}

WINLDAP ULONG winldap_ldap_search_stA(plat_ldap* l, char* base, ULONG scope, char* filter, char* attrs[],
                                      ULONG attrsonly, WinTimeval* timeout, LDAPMessage** res) {
  // Takes the size limit from the handle. The null test is needed here because `l` is read before
  // the called function checks it.
  return winldap_ldap_search_ext_sA(l, base, scope, filter, attrs, attrsonly, nullptr, nullptr, timeout,
                                    l ? static_cast<ULONG>(l->size_limit) : 0, res);
}

WINLDAP ULONG winldap_ldap_count_entries(plat_ldap* l, LDAPMessage* res) {
  // Failure is the largest ULONG, 0xFFFFFFFF, and the last error is left alone.
  if (!l || !l->ld || !res) return static_cast<ULONG>(-1);
  return static_cast<ULONG>(Ldap()->count_entries(l->ld, res));
}

WINLDAP LDAPMessage* winldap_ldap_first_entry(plat_ldap* l, LDAPMessage* res) {
  if (!l || !l->ld || !res) {
    Result(-9);
    return nullptr;
  }
  LDAPMessage* e = Ldap()->first_entry(l->ld, res);
  // Null may mean an empty result or an error, so the handle's result code is fetched into the
  // last error to tell them apart.
  if (!e) {
    int err = 0;
    Ldap()->get_option(l->ld, LDAP_OPT_RESULT_CODE, &err);
    Result(err);
  }
  return e;
}

WINLDAP LDAPMessage* winldap_ldap_next_entry(plat_ldap* l, LDAPMessage* entry) {
  if (!l || !l->ld || !entry) {
    Result(-9);
    return nullptr;
  }
  // Null marks the end of the entries; the last error is not changed by it.
  return Ldap()->next_entry(l->ld, entry);
}

WINLDAP char* winldap_ldap_first_attributeA(plat_ldap* l, LDAPMessage* entry, BerElement** ber) {
  if (!l || !l->ld || !entry || !ber) return nullptr;
  // Stores the iteration state in `*ber`, which the caller passes to the next call and finally
  // frees with winldap_ber_free. Names returned here are freed with winldap_ldap_memfreeA.
  return Ldap()->first_attribute(l->ld, entry, ber);
}

WINLDAP char* winldap_ldap_next_attributeA(plat_ldap* l, LDAPMessage* entry, BerElement* ber) {
  if (!l || !l->ld || !entry || !ber) return nullptr;
  return Ldap()->next_attribute(l->ld, entry, ber);
}

WINLDAP void winldap_ldap_memfreeA(char* block) {
  if (block) Ldap()->memfree(block);
}

WINLDAP void winldap_ber_free(BerElement* ber, int freebuf) {
  if (ber) Ldap()->ber_free(ber, freebuf);
}

// Both value forms are one block: the pointer array, then (for the counted form) the
// records, then the bytes, each value followed by a NUL.
WINLDAP char** winldap_ldap_get_valuesA(plat_ldap* l, LDAPMessage* entry, char* attr) {
  if (!l || !l->ld || !entry || !attr) return nullptr;
  berval** vals = Ldap()->get_values_len(l->ld, entry, attr);
  if (!vals) return nullptr;
  // Sizes the block: values "ab" and "c" give n = 2 and bytes = 3 + 2 = 5, hence three pointers
  // plus 5 bytes.
  std::size_t n = 0, bytes = 0;
  for (; vals[n]; ++n) bytes += vals[n]->bv_len + 1;
  auto* block = static_cast<char**>(std::malloc((n + 1) * sizeof(char*) + bytes));
  if (block) {
    // The bytes start right behind the null pointer that ends the array.
    char* p = reinterpret_cast<char*>(block + n + 1);
    for (std::size_t i = 0; i < n; ++i) {
      block[i] = p;
      std::memcpy(p, vals[i]->bv_val, vals[i]->bv_len);
      p[vals[i]->bv_len] = '\0';
      p += vals[i]->bv_len + 1;
    }
    block[n] = nullptr;
  } else {
    g_last_error = kWinNoMemory;
  }
  // libldap's own copy is released whether or not the allocation worked; the caller owns just the
  // block.
  Ldap()->value_free_len(vals);
  return block;
}

WINLDAP WinBerval** winldap_ldap_get_values_lenA(plat_ldap* l, LDAPMessage* entry, char* attr) {
  if (!l || !l->ld || !entry || !attr) return nullptr;
  berval** vals = Ldap()->get_values_len(l->ld, entry, attr);
  if (!vals) return nullptr;
  std::size_t n = 0, bytes = 0;
  for (; vals[n]; ++n) bytes += vals[n]->bv_len + 1;
  // With 8-byte pointers the values "ab" and "c" need 24 bytes of pointers, 32 of records and 5 of
  // text, 61 in all.
  auto* block = static_cast<WinBerval**>(std::malloc((n + 1) * sizeof(WinBerval*) + n * sizeof(WinBerval) + bytes));
  if (block) {
    // Pointers and records come before the text, which has no alignment need and would otherwise
    // misalign them.
    auto* recs = reinterpret_cast<WinBerval*>(block + n + 1);
    char* p = reinterpret_cast<char*>(recs + n);
    for (std::size_t i = 0; i < n; ++i) {
      recs[i].bv_len = static_cast<ULONG>(vals[i]->bv_len);
      recs[i].bv_val = p;
      std::memcpy(p, vals[i]->bv_val, vals[i]->bv_len);
      p[vals[i]->bv_len] = '\0';
      p += vals[i]->bv_len + 1;
      block[i] = &recs[i];
    }
    block[n] = nullptr;
  } else {
    g_last_error = kWinNoMemory;
  }
  Ldap()->value_free_len(vals);
  return block;
}

// Counts up to the null pointer that get_valuesA puts at the end; a null array counts as zero.
WINLDAP ULONG winldap_ldap_count_valuesA(char** vals) {
  ULONG n = 0;
  if (vals)
    while (vals[n]) ++n;
  return n;
}

WINLDAP ULONG winldap_ldap_value_freeA(char** vals) {
  // One free is enough because the array and its texts share a block. Null is accepted.
  std::free(vals);
  return 0;
}

WINLDAP ULONG winldap_ldap_value_free_len(WinBerval** vals) {
  // The records and bytes lie in the same block as the pointers, so nothing else needs releasing.
  std::free(vals);
  return 0;
}

WINLDAP ULONG winldap_ldap_msgfree(LDAPMessage* res) {
  if (res) Ldap()->msgfree(res);
  return 0;
}

// Destroys the handle whatever libldap answers, so `l` must not be used again even after an error.
// A handle that never connected has nothing to close and reports success.
WINLDAP ULONG winldap_ldap_unbind(plat_ldap* l) {
  if (!l) return Result(-9);
  int rc = l->ld ? Ldap()->unbind_ext_s(l->ld, nullptr, nullptr) : LDAP_SUCCESS;
  delete l;
  return Result(rc);
}

WINLDAP ULONG winldap_ldap_unbind_s(plat_ldap* l) { return winldap_ldap_unbind(l); }

// Gives the calling thread's last recorded number. Calls that do not record one, such as those
// returning values or attributes successfully, leave the earlier number in place.
WINLDAP ULONG winldap_LdapGetLastError() { return g_last_error; }
