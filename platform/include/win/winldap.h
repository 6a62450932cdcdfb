// The directory client calls (ANSI forms) over OpenLDAP's libldap.
//
// Connections are made at the first bind, as the platform's client does. Every name here is
// the platform's; the link names carry a "winldap_" prefix so that they never clash with
// libldap's functions of the same name. Results are the platform's LDAP result numbers (the
// protocol's codes, 0x51 and up for the client's own failures); LdapGetLastError gives the
// thread's last one. A handle speaks protocol version 3 unless LDAP_OPT_PROTOCOL_VERSION sets 2.
//
// Secure connections (ldap_sslinit, or LDAP_OPT_SSL set on) always verify the server: its
// chain against the machine setting `LdapCAFile` (a PEM file) or, without it, the system's
// trust store, and its name against the host text. A certificate that fails makes the bind
// fail (LDAP_SERVER_DOWN); verification cannot be switched off.
//
// LDAP_AUTH_NEGOTIATE binds through SASL: without an identity (null credentials) GSSAPI with
// the current credentials; with a SEC_WINNT_AUTH_IDENTITY_A only a mechanism that never sends
// the password (SCRAM-SHA-256, else DIGEST-MD5) among those the server offers; when it offers
// neither the bind fails with LDAP_AUTH_METHOD_NOT_SUPPORTED before any credential is sent.
// Copies of passwords are wiped after the bind.
#pragma once

#include "windef.h"

#define WINLDAP_NAME(n) __asm__("winldap_" #n)

typedef struct plat_ldap LDAP, *PLDAP;
typedef struct plat_ldap_message LDAPMessage, *PLDAPMessage;
typedef struct plat_ber_element BerElement;

typedef struct l_timeval {
  LONG tv_sec;
  LONG tv_usec;
} LDAP_TIMEVAL, *PLDAP_TIMEVAL;

typedef struct berval {
  ULONG bv_len;
  char* bv_val;
} LDAP_BERVAL, *PLDAP_BERVAL;

typedef struct _SEC_WINNT_AUTH_IDENTITY_A {
  unsigned char* User;
  ULONG UserLength;
  unsigned char* Domain;
  ULONG DomainLength;
  unsigned char* Password;
  ULONG PasswordLength;
  ULONG Flags;
} SEC_WINNT_AUTH_IDENTITY_A, *PSEC_WINNT_AUTH_IDENTITY_A;
#define SEC_WINNT_AUTH_IDENTITY_ANSI 0x1
#define SEC_WINNT_AUTH_IDENTITY_UNICODE 0x2

#define LDAP_PORT 389
#define LDAP_SSL_PORT 636

#define LDAP_SCOPE_BASE 0x00
#define LDAP_SCOPE_ONELEVEL 0x01
#define LDAP_SCOPE_SUBTREE 0x02

#define LDAP_AUTH_SIMPLE 0x80
#define LDAP_AUTH_NEGOTIATE 0x0486

#define LDAP_OPT_SIZELIMIT 0x03
#define LDAP_OPT_TIMELIMIT 0x04
#define LDAP_OPT_REFERRALS 0x08
#define LDAP_OPT_SSL 0x0a
#define LDAP_OPT_PROTOCOL_VERSION 0x11
#define LDAP_OPT_VERSION LDAP_OPT_PROTOCOL_VERSION
#define LDAP_OPT_ON ((void*)1)
#define LDAP_OPT_OFF ((void*)0)
#define LDAP_VERSION2 2
#define LDAP_VERSION3 3

#define LDAP_SUCCESS 0x00
#define LDAP_OPERATIONS_ERROR 0x01
#define LDAP_PROTOCOL_ERROR 0x02
#define LDAP_TIMELIMIT_EXCEEDED 0x03
#define LDAP_SIZELIMIT_EXCEEDED 0x04
#define LDAP_AUTH_METHOD_NOT_SUPPORTED 0x07
#define LDAP_STRONG_AUTH_REQUIRED 0x08
#define LDAP_PARTIAL_RESULTS 0x09
#define LDAP_REFERRAL 0x0a
#define LDAP_NO_SUCH_ATTRIBUTE 0x10
#define LDAP_ATTRIBUTE_OR_VALUE_EXISTS 0x14
#define LDAP_INVALID_SYNTAX 0x15
#define LDAP_NO_SUCH_OBJECT 0x20
#define LDAP_INVALID_DN_SYNTAX 0x22
#define LDAP_INAPPROPRIATE_AUTH 0x30
#define LDAP_INVALID_CREDENTIALS 0x31
#define LDAP_INSUFFICIENT_RIGHTS 0x32
#define LDAP_BUSY 0x33
#define LDAP_UNAVAILABLE 0x34
#define LDAP_UNWILLING_TO_PERFORM 0x35
#define LDAP_OBJECT_CLASS_VIOLATION 0x41
#define LDAP_OTHER 0x50
#define LDAP_SERVER_DOWN 0x51
#define LDAP_LOCAL_ERROR 0x52
#define LDAP_ENCODING_ERROR 0x53
#define LDAP_DECODING_ERROR 0x54
#define LDAP_TIMEOUT 0x55
#define LDAP_AUTH_UNKNOWN 0x56
#define LDAP_FILTER_ERROR 0x57
#define LDAP_USER_CANCELLED 0x58
#define LDAP_PARAM_ERROR 0x59
#define LDAP_NO_MEMORY 0x5a
#define LDAP_CONNECT_ERROR 0x5b
#define LDAP_NOT_SUPPORTED 0x5c
#define LDAP_CONTROL_NOT_FOUND 0x5d
#define LDAP_NO_RESULTS_RETURNED 0x5e
#define LDAP_MORE_RESULTS_TO_RETURN 0x5f
#define LDAP_CLIENT_LOOP 0x60
#define LDAP_REFERRAL_LIMIT_EXCEEDED 0x61

// A handle for the host (a name or an address; an IPv6 literal without brackets) and port;
// null with LDAP_PARAM_ERROR when the host text holds anything but a host name or address.
WINBASEAPI PLDAP ldap_initA(char* HostName, ULONG PortNumber) WINLDAP_NAME(ldap_initA);
WINBASEAPI PLDAP ldap_sslinitA(char* HostName, ULONG PortNumber, int secure) WINLDAP_NAME(ldap_sslinitA);

// LDAP_OPT_REFERRALS takes LDAP_OPT_ON/OFF (or a pointer to a ULONG), LDAP_OPT_SSL a pointer
// to LDAP_OPT_ON/OFF (settable before the first bind), the others a pointer to a ULONG.
WINBASEAPI ULONG ldap_set_option(LDAP* ld, int option, const void* invalue) WINLDAP_NAME(ldap_set_option);
WINBASEAPI ULONG ldap_get_option(LDAP* ld, int option, void* outvalue) WINLDAP_NAME(ldap_get_option);

WINBASEAPI ULONG ldap_simple_bind_sA(LDAP* ld, char* dn, char* passwd) WINLDAP_NAME(ldap_simple_bind_sA);
// LDAP_AUTH_SIMPLE (cred = the password) or LDAP_AUTH_NEGOTIATE (cred null or a
// SEC_WINNT_AUTH_IDENTITY_A).
WINBASEAPI ULONG ldap_bind_sA(LDAP* ld, char* dn, char* cred, ULONG method) WINLDAP_NAME(ldap_bind_sA);

WINBASEAPI ULONG ldap_search_stA(LDAP* ld, char* base, ULONG scope, char* filter, char* attrs[], ULONG attrsonly,
                                 struct l_timeval* timeout, LDAPMessage** res) WINLDAP_NAME(ldap_search_stA);
// The same with a size limit (0: none) and a time limit in seconds (0: none); no controls.
WINBASEAPI ULONG ldap_search_ext_sA(LDAP* ld, char* base, ULONG scope, char* filter, char* attrs[], ULONG attrsonly,
                                    void* server_controls, void* client_controls, struct l_timeval* timeout,
                                    ULONG size_limit, LDAPMessage** res) WINLDAP_NAME(ldap_search_ext_sA);

WINBASEAPI ULONG ldap_count_entries(LDAP* ld, LDAPMessage* res) WINLDAP_NAME(ldap_count_entries);
WINBASEAPI LDAPMessage* ldap_first_entry(LDAP* ld, LDAPMessage* res) WINLDAP_NAME(ldap_first_entry);
WINBASEAPI LDAPMessage* ldap_next_entry(LDAP* ld, LDAPMessage* entry) WINLDAP_NAME(ldap_next_entry);
WINBASEAPI char* ldap_first_attributeA(LDAP* ld, LDAPMessage* entry, BerElement** ptr)
    WINLDAP_NAME(ldap_first_attributeA);
WINBASEAPI char* ldap_next_attributeA(LDAP* ld, LDAPMessage* entry, BerElement* ptr) WINLDAP_NAME(ldap_next_attributeA);
WINBASEAPI void ldap_memfreeA(char* block) WINLDAP_NAME(ldap_memfreeA);
WINBASEAPI void ber_free(BerElement* ber, int freebuf) WINLDAP_NAME(ber_free);
// The values as zero-terminated texts (a value holding a NUL ends there), null-terminated.
WINBASEAPI char** ldap_get_valuesA(LDAP* ld, LDAPMessage* entry, char* attr) WINLDAP_NAME(ldap_get_valuesA);
WINBASEAPI struct berval** ldap_get_values_lenA(LDAP* ld, LDAPMessage* entry, char* attr)
    WINLDAP_NAME(ldap_get_values_lenA);
WINBASEAPI ULONG ldap_count_valuesA(char** vals) WINLDAP_NAME(ldap_count_valuesA);
WINBASEAPI ULONG ldap_value_freeA(char** vals) WINLDAP_NAME(ldap_value_freeA);
WINBASEAPI ULONG ldap_value_free_len(struct berval** vals) WINLDAP_NAME(ldap_value_free_len);
WINBASEAPI ULONG ldap_msgfree(LDAPMessage* res) WINLDAP_NAME(ldap_msgfree);
WINBASEAPI ULONG ldap_unbind(LDAP* ld) WINLDAP_NAME(ldap_unbind);
WINBASEAPI ULONG ldap_unbind_s(LDAP* ld) WINLDAP_NAME(ldap_unbind_s);
WINBASEAPI ULONG LdapGetLastError() WINLDAP_NAME(LdapGetLastError);

#define ldap_init ldap_initA
#define ldap_sslinit ldap_sslinitA
#define ldap_simple_bind_s ldap_simple_bind_sA
#define ldap_bind_s ldap_bind_sA
#define ldap_search_st ldap_search_stA
#define ldap_search_ext_s ldap_search_ext_sA
#define ldap_first_attribute ldap_first_attributeA
#define ldap_next_attribute ldap_next_attributeA
#define ldap_memfree ldap_memfreeA
#define ldap_get_values ldap_get_valuesA
#define ldap_get_values_len ldap_get_values_lenA
#define ldap_count_values ldap_count_valuesA
#define ldap_value_free ldap_value_freeA
