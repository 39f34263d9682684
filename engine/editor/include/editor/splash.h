// The editor's splash screen.
#pragma once

#include "quillon/types.h"

// Shows the bitmap resource `bitmapID` of the module: a Windows bitmap file of
// 400 by 300 pixels at 8 bits per pixel. E_FAIL when the resource is missing
// or is not such a bitmap (then nothing is shown).
HRESULT EditorCreateSplash(HINSTANCE module, int bitmapID);
// Hides the splash if one is shown.
HRESULT EditorDestroySplash();
