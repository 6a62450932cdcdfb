// Pictures of the browser's dialogs.
#pragma once

#include <win/windef.h>

// Draws bitmap `id` of the current resources with `key` as its transparent colour, its top-left
// corner at (x, y), or centred in `centre` when that is given. A bitmap that does not load is
// left out.
void DrawKeyed(HDC dc, UINT id, COLORREF key, int x, int y, const RECT* centre = nullptr);
