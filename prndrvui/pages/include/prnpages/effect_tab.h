// The Effect tab (template 106) with its PostScript effect panel (template 158), and the Image
// Quality tab (template 107).
#pragma once

// Give the page hosting the tabs' creators.
void RegisterEffectTab();
void RegisterImageQualityTab();
