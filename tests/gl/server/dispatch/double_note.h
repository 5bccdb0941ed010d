// What the dispatcher program's doubles (seams_double.cpp for the server's
// parts, lgi_double.cpp for the lgi layer) share: noting a call in gRecord.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "seams_double.h"

namespace glsrv_double {

// Records the call (name, arguments, and the x87 control word and exception
// masks it ran under) and answers gAnswers.ul. Past gRecord.cKeep calls the
// call is only counted.
ULONG Note(const char* pszName, std::initializer_list<std::uintptr_t> args = {});
ULONG Note(const char* pszName, std::vector<std::uintptr_t> args);
// The call the last Note recorded; null when it was only counted.
Call* Noted();

// A pointer as the argument word a call records (the checks compare with it).
inline std::uintptr_t U(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
inline std::uintptr_t F(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace glsrv_double
