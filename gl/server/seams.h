// What the server's entry, command escape and request decoders call of the
// server's other parts: pixel formats and visuals, drawables, contexts,
// device buffers, primitive segments, display lists, the primitive buffer,
// the lgi layer, and the engine's window and translation objects. Until a part is built its
// functions here say so on the debugger ("<name>: not available yet") and
// answer failure; each part replaces its own.
#pragma once

#include "context/context.h"
#include "segment/segment.h"

// --- pixel formats, visuals and drawables: pixfmt.h, drawable.h --------------------
#include "pixfmt/pixfmt.h"
#include "pixfmt/drawable.h"

// --- device buffers: buffers.h
#include "context/buffers.h"

// --- contexts: context.h
#include "context/context.h"

// --- primitive segments and the primitive buffer: prim.h
#include "prim/prim.h"

// --- what a context's GL state needs of its drawable, visual and buffers ----------------------
// (_DBindBuffers, _DSetClipRegion, the bound drawable's size and height and
// the visual's flags: the buffer manager, buffers.h; the viewport, colour
// format and clip planes handed to the lgi layer and the board
// configuration: contexts, context.h.)
// The texture state worked out again: texture/texture_requests.h.
#include "texture/texture_requests.h"

// --- the lgi layer: its contract --------------------------------------------------------
#include "lgi/lgi.h"

// --- what the request decoders of the segment use -------------------------------------------
// The display lists: list/list.h (the large render command of a compiling
// context reaches __glXAppendLargeChunk through the segment's hooks).
#include "list/list.h"
