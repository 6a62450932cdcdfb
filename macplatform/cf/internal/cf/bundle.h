// What the areas above learn of a bundle.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace mac {
// The bundle's resource folder (".../Contents/Resources"); empty for a null bundle.
std::string BundleResourceFolder(CFBundleRef bundle);
}
