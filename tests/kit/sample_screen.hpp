#pragma once
// The sample picture: a sunset over the sea in screen mode 4, made here from
// nothing but arithmetic, to show what samdsk makes of a SAM screen. Its sky
// is one palette entry recoloured by a line interrupt every eight lines; the
// sun shades the same way; the stars dim in the alternate frame of flashing;
// a bar at the bottom shows all 16 palette entries.
//
// Drawn with the test kit's screen builder, independent of src/: samdsk-mkscreen
// writes it to samples/sunset.dsk, and a test holds that file to it.

#include <string>

#include "image_builder.hpp"
#include "screen_builder.hpp"

namespace samdsk::imaging {

ScreenBuilder sunsetScreen();

// A disk holding the picture as the SCREEN$ file "SUNSET" (mode 4), saved
// as a DOS saves it.
ImageBuilder sunsetDisk();

}  // namespace samdsk::imaging
