// The exports of the contactdb library, looked up by name by the viewer and the manager.
// One file stream and the enumeration cursors belong to the loaded library; they start fresh
// whenever it is loaded anew. Results: contactdb::Result (records.h).
#pragma once

#include <cstdint>

#include "contactdb/records.h"

// C linkage keeps the exported names unmangled, which lookup by name depends on, and default
// visibility keeps them exported even in a build that hides symbols. Names cannot be overloaded.
#define CONTACTDB_API extern "C" __attribute__((visibility("default")))

CONTACTDB_API std::int32_t Open(const char* name, char mode);
CONTACTDB_API void Close();
// Callers that look functions up by name get no type check from the linker, so a changed parameter
// list must be changed in their function pointer types at the same time.
CONTACTDB_API std::int32_t AddNewContact(contactdb::ContactRecord* record, std::int32_t group_key, std::int32_t mode,
                                         const char* contact_book);
CONTACTDB_API std::int32_t AddNewGroup(const char* name, std::int32_t group_key, const char* group_book,
                                       std::int32_t mode, const char* furigana, const void* extra);
CONTACTDB_API std::int32_t GetContact(contactdb::ContactRecord* record);
CONTACTDB_API std::int32_t DeleteContact(std::int32_t group_key, std::int32_t contact_key);
CONTACTDB_API std::int32_t DeleteGroup(std::int32_t group_key);
CONTACTDB_API std::int32_t GetGroupCount();
CONTACTDB_API std::int32_t GetFirstContact(std::int32_t group_key);
// There is no cursor parameter: the position is kept in the library, so two loops over the same
// enumeration would advance each other. No buffer sizes are passed either, so the caller must
// provide enough room for the texts.
CONTACTDB_API std::int32_t GetNextContact(std::int32_t group_key, std::int32_t* members, char* furigana, char* extra);
CONTACTDB_API std::int32_t GetContactCount();
CONTACTDB_API std::int32_t FindByPerson(const char* first_name, const char* fax, const char* email,
                                        contactdb::ContactSearchResult* result, const char* contact_book);
CONTACTDB_API std::int32_t GetGroupName(char* name, std::int32_t* group_key, char* furigana);
CONTACTDB_API std::int32_t PopulateContact(contactdb::ContactRecord* record);
// The spelling is part of the interface here and in the two OneTouchId exports; correcting it
// would break lookup by name.
CONTACTDB_API std::int32_t RetriveNewGroupKey();
CONTACTDB_API std::int32_t RetriveOneTouchId(contactdb::ContactRecord* record);
CONTACTDB_API std::int32_t FindDetailContact(contactdb::ContactSearchCriterion* criteria, std::int32_t count,
                                             contactdb::ContactSearchResult* result, const char* contact_book);
CONTACTDB_API std::int32_t DeleteFromGroup(std::int32_t contact_key);
CONTACTDB_API std::int32_t GroupPaste(std::int32_t source_group_key, const char* source_group_book,
                                      std::int32_t destination_group_key);
CONTACTDB_API std::int32_t RetrivePublicOneTouchId(contactdb::ContactRecord* record);
