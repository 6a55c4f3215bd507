// SHA-1 with the one switch the password key derivation needs.
//
// With hashCopiesInput true this is the standard hash. With it false, every
// whole 64-byte block that update() takes straight from the caller's data
// (not through the context's own buffer) is left changed in place: its 16
// words then hold the last 16 message-schedule words W[64]..W[79] as 32-bit
// little-endian values. Keys of archives made with the older derivation
// depend on this, so it is kept exactly.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

struct Sha1Context {
    uint32_t state[5];   // chaining words H0..H4
    uint64_t bitCount;   // message length in bits (low and high 32-bit words)
    uint8_t buffer[64];  // the partial block

    void init();
    // data must be writable when hashCopiesInput is false.
    void update(uint8_t* data, size_t length, bool hashCopiesInput);
    // The standard hash of read-only data.
    void update(const void* data, size_t length);
    // Pads, and yields H0..H4. A copy of the context may be finished to get
    // the digest so far without disturbing the running hash.
    void finish(uint32_t digest[5], bool hashCopiesInput);
};

// The standard 20-byte digest: H0..H4, each big-endian.
void sha1DigestBytes(const uint32_t digest[5], uint8_t out[20]);

// Block transforms, exposed for the benchmark and the tests. The portable
// and the instruction-set versions give the same results.
void sha1Blocks(uint32_t state[5], const uint8_t* data, size_t blockCount);
// One block, left holding W[64]..W[79] (little-endian) afterwards.
void sha1BlockInPlace(uint32_t state[5], uint8_t* block);

}  // namespace zel
