// The wide-name rule for the Windows calls.
#pragma once
#include <windows.h>

#include "sys/charset.h"

namespace zel {

inline bool useWideName(const char16_t* wideName) { return wideName && wideName[0] && wideNamesAvailable(); }
inline const wchar_t* asWide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
inline wchar_t* asWide(char16_t* s) { return reinterpret_cast<wchar_t*>(s); }

}  // namespace zel
