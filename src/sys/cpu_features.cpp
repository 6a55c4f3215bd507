/*
 * Runs cpuid once, on the first query, and caches the AES, SHA and carry-less multiply bits;
 * outside GCC-style x86 builds every flag stays false. The AES and SHA answers also honour the
 * portable-only switch.
 */
#include "sys/cpu_features.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define ZEL_CRYPT_X86 1
#endif

namespace zel {

namespace {

struct CpuFeatures {
    bool known;
    bool aes;
    bool sha;
    bool clmul;
};

CpuFeatures features;
bool portableOnly = false;

const CpuFeatures& cpuFeatures() {
    if (!features.known) {
        // Set before probing, so later calls return the cached flags without another cpuid.
        features.known = true;
#if defined(ZEL_CRYPT_X86)
        unsigned a, b, c, d;
        bool sse41 = false;
        if (__get_cpuid(1, &a, &b, &c, &d)) {
            // Leaf 1, ECX: bit 1 PCLMULQDQ, bit 19 SSE4.1, bit 25 AES.
            sse41 = (c >> 19) & 1;
            features.aes = sse41 && ((c >> 25) & 1);
            features.clmul = sse41 && ((c >> 1) & 1);
        }
        // SHA is reported only alongside SSE4.1, and leaf 7 is not queried without it.
        if (sse41 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
            // Leaf 7, EBX: bit 29 SHA.
            features.sha = (b >> 29) & 1;
        }
#endif
    }
    return features;
}

}  // namespace

bool cpuHasAesInstructions() { return !portableOnly && cpuFeatures().aes; }
bool cpuHasShaInstructions() { return !portableOnly && cpuFeatures().sha; }
bool cpuHasClmulInstructions() { return cpuFeatures().clmul; }

void setPortableCryptOnly(bool value) { portableOnly = value; }
bool portableCryptOnly() { return portableOnly; }

}  // namespace zel
