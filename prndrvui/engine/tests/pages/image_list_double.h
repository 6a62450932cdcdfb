// The page side of the image list box for the page tests (see image_list_double.cpp).
#pragma once

#include "prnengine/page_control_access.h"

namespace enginetest {

// Subclasses a page's list box with an image list box of the given image sets.
ImageListBoxAccess* SubclassImageListBox(HWND list, int portrait_count, int landscape_count);
// 1 the portrait set is chosen, 0 the landscape one, -1 none.
int ChosenImageSet(ImageListBoxAccess* box);
void ReleaseImageListBoxes();
// True when a class-library object subclasses the window (a combo's wrapper).
bool HasClassLibraryObject(HWND window);

}  // namespace enginetest
