// The Windows code pages: the system's ANSI and OEM conversions.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "sys/charset.h"

namespace zel {

void buildLeadByteTable() {
    CPINFO info;
    memset(leadByteTable.lead, 0, sizeof(leadByteTable.lead));
    // multiByteCodePage is set only when the ANSI code page's longest character exceeds one byte.
    leadByteTable.multiByteCodePage = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
    // Each of the 256 byte values is checked with the system once, so isLeadByte can be a table
    // lookup.
    for (int b = 0; b < 256; ++b) leadByteTable.lead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
}

bool wideNamesAvailable() {
    // The NT family clears the top bit of the version.
    return (GetVersion() & 0x80000000u) == 0;
}

size_t characterCut(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) {
        // A lead byte followed by the terminator counts as one byte.
        size_t step = isLeadByte(static_cast<unsigned char>(text[n])) && text[n + 1] ? 2 : 1;
        // Example: limit 3 over "ab" plus a two-byte character: at n = 2 a step of 2 would reach
        // 4, so the cut is at 2 and the character is not split.
        if (n + step > limit) break;
        n += step;
    }
    return n;
}

unsigned char toUpperOemChar(unsigned char b) {
    char c = static_cast<char>(b);
    // CharUpperBuffA works on ANSI text, so the byte goes to ANSI, is raised, and comes back to
    // OEM.
    OemToCharBuffA(&c, &c, 1);
    CharUpperBuffA(&c, 1);
    CharToOemBuffA(&c, &c, 1);
    return static_cast<unsigned char>(c);
}

bool ansiToWide(const char* text, char16_t* dest, int capacityUnits) {
    if (capacityUnits <= 0) return false;
    // Length -1 converts through the terminator; the call gives 0 on failure, including a
    // destination that is too small.
    return MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(dest), capacityUnits) != 0;
}

bool wideToAnsi(const char16_t* text, char* dest, int capacityBytes) {
    if (capacityBytes <= 0) return false;
    return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), -1, dest, capacityBytes,
                               nullptr, nullptr) != 0;
}

char* fileTextToAnsi(const char* bytes, size_t length, size_t* outLength) {
    // Bytes are copied unchanged and terminated; the caller owns the malloc'd result.
    char* text = static_cast<char*>(malloc(length + 1));
    if (text == nullptr) return nullptr;
    memcpy(text, bytes, length);
    text[length] = 0;
    *outLength = length;
    return text;
}

bool wideToUtf8Text(const char16_t* text, char* dest, int capacityBytes) {
    if (capacityBytes <= 0) return false;
    return WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text), -1, dest, capacityBytes,
                               nullptr, nullptr) != 0;
}

void oemToAnsi(const char* text, char* dest, int destSize) {
    // Both code pages are single- or double-byte: the length never grows.
    if (destSize <= 0) return;
    size_t n = strlen(text);
    // Longer text is cut to destSize - 1 bytes; memmove allows dest to equal or overlap text, and
    // the conversion then runs in place.
    if (n >= static_cast<size_t>(destSize)) n = static_cast<size_t>(destSize) - 1;
    if (dest != text) memmove(dest, text, n);
    dest[n] = 0;
    OemToCharBuffA(dest, dest, static_cast<DWORD>(n));
}

void ansiToOem(const char* text, char* dest, int destSize) {
    if (destSize <= 0) return;
    size_t n = strlen(text);
    if (n >= static_cast<size_t>(destSize)) n = static_cast<size_t>(destSize) - 1;
    if (dest != text) memmove(dest, text, n);
    dest[n] = 0;
    CharToOemBuffA(dest, dest, static_cast<DWORD>(n));
}

}  // namespace zel
