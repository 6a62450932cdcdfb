// The box access library: the client of the device's document-box protocol over HTTP or
// HTTPS. Plain functions; every call takes the caller's BoxConnection, which holds all state.
// Protocol texts (names, passwords, the creator) are UTF-8; the file paths of the writers and
// of kvBoxDownloadDocument are in the machine's ANSI code page. Results are system error codes
// (0 for success); calls that return a memory handle return null and set the thread's last
// error instead.
//
// Memory: the array calls return the handle of one zero-initialised block and store its
// locked pointer in the array out-argument; the caller releases it with GlobalUnlock and
// GlobalFree.
#pragma once

#include <cstdint>

#include <win/memoryapi.h>
#include <win/windef.h>
#include <win/wininet.h>

#define BOXACCESS_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 8)

// One device session; owned by the caller for the whole session.
struct BoxConnection {
  char host[256];                 // host name or address; IPv6 without brackets (a ':' marks IPv6)
  std::uint32_t currentPort;      // port of every request (the caller puts 8080; then the library)
  std::uint32_t httpPort;         // the device's HTTP port from SNMP (8080 when the query fails)
  std::uint32_t httpsPort;        // the device's HTTPS port from SNMP
  unsigned char callerArea[512];  // not touched by the library
  std::uint32_t callerValue;      // not read by the library
  HINTERNET session;              // Internet session handle, null when closed
  HINTERNET connection;           // HTTP connection to host and current port, null when closed
  std::uint32_t sessionId;        // the device's web session id, 0 when no box session is open
  std::uint32_t accessMode;       // 0, 1 or 2 from the connect reply
  std::uint32_t sslFlag;          // 1: requests go over HTTPS
};
static_assert(sizeof(BoxConnection) == 816);

struct BoxListEntry {
  std::uint32_t boxNumber;
  char boxName[256];
  SYSTEMTIME lastUpdate;  // UTC
  std::uint32_t reserved;
  std::uint32_t isProtected;
};
static_assert(sizeof(BoxListEntry) == 284);

struct BoxProperty {
  std::uint32_t boxNumber;
  char boxName[256];
  char owner[256];
  SYSTEMTIME creationTime;
  std::uint32_t reserved;
  std::uint32_t isProtected;
  std::uint32_t documentCount;
  std::uint32_t folderCount;
  SYSTEMTIME lastUpdate;
  std::uint32_t usedDisk;
  std::uint32_t preservationPeriod;  // 0 when the device's flag is 0
  char warningNotice[256];
};
static_assert(sizeof(BoxProperty) == 828);

// A folder (kind 0) or a document (kind 1).
struct BoxCollectionItem {
  std::uint32_t kind;
  std::uint32_t id;
  char name[256];
  SYSTEMTIME creationTime;
  SYSTEMTIME lastUpdate;
  std::uint32_t status;         // documents: 0 when the device's status is 2, else 1
  std::uint32_t documentCount;  // folders
  SYSTEMTIME lastAccess;
  std::uint32_t pageCount;
  std::uint32_t sizeBytes;  // the device reports kilobytes
  std::uint32_t sourceKind;
  std::uint32_t colourKind;
  char thumbnailPath[256];
  std::uint32_t resolution1;
  std::uint32_t resolution2;
  std::uint32_t duplex;
};
static_assert(sizeof(BoxCollectionItem) == 604);

struct PageProperty {
  std::uint32_t pageNumber;
  unsigned char reserved[16];
  std::uint32_t dataSize;
  char imageFilePath[256];
  char thumbnailPath[256];
  std::uint32_t sourceKind;
  std::uint32_t colourKind;
  std::uint32_t fileFormatKind;
  std::uint32_t inputLength;
  char decodePath[256];
  std::uint32_t horizontalResolution;  // tenths of a dot per inch
  std::uint32_t verticalResolution;
  std::uint32_t height;  // pixels
  std::uint32_t width;
  std::uint32_t paperSize;
  std::uint32_t rotation;  // degrees
};
static_assert(sizeof(PageProperty) == 832);

struct BoxEngineInfo {
  char engineVersion[512];
  char macAddress[512];
  std::uint32_t currentTime;
};
static_assert(sizeof(BoxEngineInfo) == 1028);

#pragma pack(pop)

// Session, boxes and folders.
BOXACCESS_API DWORD kvBoxOpenConnection(BoxConnection* connection);
BOXACCESS_API DWORD kvBoxCloseConnection(BoxConnection* connection);
BOXACCESS_API HGLOBAL kvBoxGetBoxList(BoxConnection* connection, int* count, BoxListEntry** entries);
BOXACCESS_API DWORD kvBoxGetBoxProperty(BoxConnection* connection, DWORD box, const char* password,
                                        BoxProperty* property);
BOXACCESS_API HGLOBAL kvBoxGetCollection(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                         int* count, BoxCollectionItem** items);
BOXACCESS_API HGLOBAL kvBoxGetCollectionByTime(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                               int* count, BoxCollectionItem** items,
                                               const std::uint32_t* since_unix_seconds);
BOXACCESS_API DWORD kvBoxGetFolderProperty(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                           BoxCollectionItem* item);
BOXACCESS_API DWORD kvBoxGetEngineInfo(BoxConnection* connection, const char* admin_password, BoxEngineInfo* info);

// Documents and pages.
BOXACCESS_API DWORD kvBoxGetDocumentProperty(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                             DWORD document, BoxCollectionItem* item);
BOXACCESS_API HGLOBAL kvBoxGetPagePropertyList(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                               DWORD document, int* count, PageProperty** pages);
BOXACCESS_API DWORD kvBoxGetPageProperty(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                         DWORD document, DWORD page, PageProperty* property);
BOXACCESS_API DWORD kvBoxDeleteDocument(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                        DWORD document);
BOXACCESS_API DWORD kvBoxDeleteDocumentWithPropCheck(BoxConnection* connection, DWORD box, const char* password,
                                                     DWORD folder, BoxCollectionItem* expected);
BOXACCESS_API DWORD kvBoxDeletePages(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                     DWORD document, DWORD page_count, const std::uint32_t* pages);
BOXACCESS_API DWORD kvBoxLockDocument(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                      DWORD document);
BOXACCESS_API DWORD kvBoxLockDocumentWithPropCheck(BoxConnection* connection, DWORD box, const char* password,
                                                   DWORD folder, BoxCollectionItem* expected);
BOXACCESS_API DWORD kvBoxUnlockDocument(BoxConnection* connection, DWORD box, const char* password, DWORD folder,
                                        DWORD document, int flag);

// Page writers. The caller owns the record and zero-initialises it before the first call.
#pragma pack(push, 8)
struct OutputFile {
  HANDLE file;              // the open output file; null when closed
  std::uint32_t kind;       // 0 TIFF, 1 PDF
  std::uint32_t pageCount;  // pages added so far
  std::int64_t* offsets;    // PDF: object offsets while the file is written; grows with the pages
  std::uint32_t capacity;   // entries of `offsets`
};
#pragma pack(pop)

// Page data kinds of the writers: 3, 4, 5 JPEG (4:2:0, 4:4:4, grey), 6 raw group 4, 99 a DIB
// (which the writer takes over and frees in every outcome).
BOXACCESS_API DWORD kvCreatePDFFile(const char* path, int overwrite, OutputFile* state);
BOXACCESS_API DWORD kvAddPageToPDF(HGLOBAL data, DWORD kind, DWORD xdpi, DWORD ydpi, DWORD height, DWORD width,
                                   DWORD quality, OutputFile* state, int last_page, const char* creator);
BOXACCESS_API DWORD kvCreateTiffFile(const char* path, int overwrite, OutputFile* state);
BOXACCESS_API DWORD kvAddPageToTiff(HGLOBAL data, DWORD kind, DWORD xdpi, DWORD ydpi, DWORD height, DWORD width,
                                    DWORD quality, OutputFile* state, int last_page);
// JPEG data is written unchanged, a DIB is encoded; the caller keeps its block.
BOXACCESS_API DWORD kvSaveBmpToJpeg(HGLOBAL data, const char* path, DWORD quality, int overwrite);

// Page images. Every returned handle is the caller's. The percentage runs from 0 to 100, each
// value stored atomically (read it through std::atomic_ref from another thread); the
// progress event is set after each change; a signalled abort event ends a transfer with 995.
#pragma pack(push, 8)
struct DownloadRequest {
  std::uint32_t box;
  char password[8];      // not necessarily terminated
  std::uint32_t folder;  // 0 for the top level
  std::uint32_t document;
  std::uint32_t pageCount;  // written by the call
  char outputPath[260];
  std::uint32_t outputKind;  // 1 BMP, 2 or 3 TIFF, 4 PDF, 5 JPEG
  std::uint32_t halve;       // pages made by the raster library come at half size
};
#pragma pack(pop)

BOXACCESS_API HGLOBAL kvBoxGetPageBmp(BoxConnection* connection, PageProperty* page, DWORD halve, HANDLE abort_event,
                                      HANDLE progress_event, DWORD* percentage);
BOXACCESS_API HGLOBAL kvBoxGetPageRaw(BoxConnection* connection, PageProperty* page, HANDLE abort_event,
                                      HANDLE progress_event, DWORD* percentage);
// The whole handle (never cut to 32 bits).
BOXACCESS_API HGLOBAL kvBoxGetThumbnailBmp(BoxConnection* connection, PageProperty* page);
// Swaps red and blue of every pixel of a 24-bit DIB in place; 13 for any other DIB.
BOXACCESS_API DWORD kvBoxChangePixelColorOrder(HGLOBAL dib);
// Kinds 2 and 3 both write one multi-page TIFF; kinds 1 and 5 leave the last page in the file.
BOXACCESS_API DWORD kvBoxDownloadDocument(BoxConnection* connection, DownloadRequest* request, HANDLE abort_event,
                                          HANDLE progress_event, DWORD* percentage, const char* creator);
