// The pane's context record and the extension's constants.
#pragma once
#include <PrintCore/PMPrintingDialogExtensions.h>

#include "ovk-controlconstraints.h"

// The reverse-domain prefix of the bundle and the pane kind (one constant, set by the build).
#ifndef OVK_PREFIX
#define OVK_PREFIX "org.mfpsuite"
#endif
// CreatePDEWindow finds the bundle, and through it the nib, by this identifier; it must equal the
// bundle's own or no window opens.
#define kOVKBundleIdentifier OVK_PREFIX ".pde.QTR-5160_5165"
#define kOVKUserOptionKind OVK_PREFIX ".pde.print-mode.QTR-5160_5165"
#define kOVKFactoryIDStr "B9DD4012-AEB0-11D8-9888-000A9573BCE6"
// Compared whole and case-sensitively with the PPD's ModelName; with any other name Initialize
// refuses the pane.
#define kOVKModelName "Korvath QTR-5160_5165Series PS"

enum : OSType { kOVKCreator = 'ovk ' };
// Control IDs, looked up together with the signature kOVKCreator; the nib must carry the same
// pairs.
enum : SInt32 {
  kOVKInvisiblePaneID = 1,
  kOVKPrintModeID = 5,
  kOVKDINID = 6,
  kOVKDepartmentID = 7,
  kOVKDCID = 8,
  kOVKBlankPagesID = 9,
  kOVKDistinguishThinLinesID = 10,
};
enum { kOVKDigitCount = 5 };

// Starts zeroed; Initialize fills in the controls. A null control_PrintMode tells Sync and
// GetSummaryText that this has not happened.
typedef struct OVK_PDEContext {
  ControlRef parentUserPane;
  ControlRef control_InvisiblePane;
  ControlRef control_PrintMode;
  ControlRef control_DIN;
  ControlRef control_Department;
  ControlRef control_DC;
  ControlRef control_BlankPages;
  ControlRef control_DistinguishThinLines;
  OVK_LengthConstraintContextPtr constraintLength_DIN;
  OVK_LengthConstraintContextPtr constraintLength_DC;
  OVK_LengthConstraintContextPtr constraintDigitOnly_DIN;
  OVK_LengthConstraintContextPtr constraintDigitOnly_DC;
  EventHandlerUPP relationshipHandlerUPP;
  EventHandlerRef relationshipEventRef;
  // Made on first use and kept for reuse; Terminate releases it.
  CFRunLoopTimerRef updateRelationshipsTimer;
} OVK_PDEContext, *OVK_PDEContextPtr;

OVK_PDEContextPtr CreateOVKContext(void);
OVK_PDEContextPtr GetOVKContext(PMPDEContext context);
void DisposeOVKContext(OVK_PDEContextPtr context);
