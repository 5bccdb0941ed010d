// The server's debug print.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "glsrv.h"

void __glXDebugPrint(const char* pszFormat, ...) {
    char ach[100];
    // A message without conversions is its own text: it goes out as it
    // stands, unformatted (some are printed on every program build).
    const std::size_t cch = std::strcspn(pszFormat, "%");
    if (pszFormat[cch] == '\0' && cch < sizeof ach) {
        OutputDebugStringA(pszFormat);
        return;
    }
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(ach, sizeof ach, pszFormat, args);  // always terminated inside ach
    va_end(args);
    OutputDebugStringA(ach);
}
