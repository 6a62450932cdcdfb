// The font download library "fontdl.dll": TrueType faces sent to a PCL XL stream as downloaded
// fonts, and text written in them at a cursor the library keeps between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/windef.h"

#pragma pack(push, 4)
struct FNDLTextRecordW {
  WCHAR szText[516];
  int32_t FontHeight;  // tenths of a point
  int32_t bBold;
  int32_t bItalic;
  int32_t bUnderline;
  int32_t reserved;
  int32_t nOffsetToText;  // in/out: characters of szText already written
  int32_t nLeftMargin;
  int32_t bPageEnded;  // out
};

struct FNDLPageRecordW {
  WCHAR chFont[256];  // face name, or the path of an EUDC font file when bTTE is 1
  WCHAR chOutputFile[256];
  int32_t nFontId;
  int32_t nPaperWidth;
  int32_t nTextWidth;
  int32_t nResolution;
  int32_t nLineAdvance;
  int32_t lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  int32_t lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  int32_t bTTE;
  int32_t nNextX;  // out, after result 1
};

struct FNDLTextRecordA {
  char szText[516];
  int32_t FontHeight, bBold, bItalic, bUnderline, reserved, nOffsetToText, nLeftMargin, bPageEnded;
};

struct FNDLPageRecordA {
  char chFont[256];
  char chOutputFile[256];
  int32_t nFontId, nPaperWidth, nTextWidth, nResolution, nLineAdvance;
  int32_t lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  int32_t lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  int32_t bTTE;
  int32_t nNextX;
};
#pragma pack(pop)

static_assert(sizeof(FNDLTextRecordW) == 1064 && offsetof(FNDLTextRecordW, FontHeight) == 1032 &&
              offsetof(FNDLTextRecordW, nOffsetToText) == 1052 && offsetof(FNDLTextRecordW, bPageEnded) == 1060);
static_assert(sizeof(FNDLPageRecordW) == 1104 && offsetof(FNDLPageRecordW, nFontId) == 1024 &&
              offsetof(FNDLPageRecordW, lfHeight) == 1044 && offsetof(FNDLPageRecordW, lfItalic) == 1064 &&
              offsetof(FNDLPageRecordW, bTTE) == 1096 && offsetof(FNDLPageRecordW, nNextX) == 1100);
static_assert(sizeof(FNDLTextRecordA) == 548 && offsetof(FNDLTextRecordA, FontHeight) == 516);
static_assert(sizeof(FNDLPageRecordA) == 592 && offsetof(FNDLPageRecordA, nFontId) == 512 &&
              offsetof(FNDLPageRecordA, bTTE) == 584 && offsetof(FNDLPageRecordA, nNextX) == 588);

// Results of a download call.
enum : int { kFndlDone = 0, kFndlNoGlyph = 1, kFndlPageFull = 2, kFndlFailed = 3 };

using FNDLFontDownloadWProc = int (*)(FNDLTextRecordW*, FNDLPageRecordW*);
using FNDLFontDownloadAProc = int (*)(FNDLTextRecordA*, FNDLPageRecordA*);
using FNDLRemoveFontProc = void (*)(int*);
using FNDLSetCursorProc = int (*)(int*, int*);
using FNDLGetCursorProc = int (*)();
