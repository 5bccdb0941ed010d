// What the lgi layer reads of the display driver's device record: the
// board configuration's flags and precision word, the drawing area's
// height, the page configuration's depth bits and stereo flag, and the
// dither marker, through the fields table the driver exports; and the board
// facts the window transform and the raster position take of them.
#pragma once

#include "shared/records/context.h"

// The flags of the board configuration of a device (BCF_...).
ULONG _NBoardFlags(GLSRVDEVICE* pDevice);
// The board configuration's modelImprecision word of a device.
ULONG _NModelImprecision(GLSRVDEVICE* pDevice);
// The height of the device's drawing area (cySurface): where the right
// eye's image starts on a stereo board.
LONG _NSurfaceHeight(GLSRVDEVICE* pDevice);
// The depth-buffer bits of the device's active page configuration (0, 16, 24).
ULONG _NDepthBits(GLSRVDEVICE* pDevice);
// Whether the active page configuration runs stereo.
ULONG _NStereoPages(N_Context* pctx);
// The dither marker of the board the hardware record draws on (the
// display driver's iPatternUniq): PATTERN_UNIQ_DITHER while the dither
// matrix is loaded; 0 without a board.
ULONG _NDitherMarker(N_HwRecord* phw);
// Clears the marker: the pattern registers hold something else now, and the
// dither matrix is loaded again when next needed.
void _NDitherMarkerClear(N_HwRecord* phw);

// What the window transform reads of the board (the display driver's
// device record and its board configuration).
struct N_BoardFacts {
    ULONG flags;             // BCF_... of the board configuration
    ULONG modelImprecision;  // non-zero: window coordinates in 28.4 units
    ULONG stereoPages;       // the page configuration runs stereo
    LONG cyRightEye;         // y offset of the right eye's image (the surface height)
};
// The board facts of the context's device.
N_BoardFacts _NBoardFactsOf(N_Context* pctx);
