// What the clear checks send and look for: the GL values a clear takes and
// the command of the board's packet a clear becomes.
#pragma once

#include "platform/kernel.h"

namespace glsrv_clear {

inline constexpr ULONG GL_COLOR_BUFFER_BIT_ = 0x4000u;
inline constexpr ULONG GL_DITHER_ = 0x0BD0u;
inline constexpr ULONG kClearCommand = 0x2101026u;

}  // namespace glsrv_clear
