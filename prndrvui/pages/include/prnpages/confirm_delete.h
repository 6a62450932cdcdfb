// The delete confirmation (template 143) the pages ask before a custom paper size, a watermark
// or an overlay goes.
#pragma once

#include "win/windef.h"

struct UIContext;

// Runs the confirmation modally over `owner`: the preview's dialog object when one is
// registered for the template, else a plain dialog whose OK and Cancel end it. IDOK, IDCANCEL,
// or -1 when it could not be shown (nothing without a context).
INT_PTR RunConfirmDeleteDialog(HWND owner, UIContext* context);
