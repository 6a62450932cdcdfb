/*
 * Allocates the pane's context zeroed, casts the dialog's opaque pointer back to it, and frees it.
 */
#include "ovk-globals.h"

#include <cstdlib>

OVK_PDEContextPtr CreateOVKContext(void) {
  return static_cast<OVK_PDEContextPtr>(std::calloc(1, sizeof(OVK_PDEContext)));
}

OVK_PDEContextPtr GetOVKContext(PMPDEContext context) { return static_cast<OVK_PDEContextPtr>(context); }

void DisposeOVKContext(OVK_PDEContextPtr context) { std::free(context); }
