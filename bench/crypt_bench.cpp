// Decryption speed: key-derivation time, AES-128-CBC decryption and SHA-1
// throughput on 16 KB buffers, with and without the processor's AES and SHA
// instructions. Given OpenSSL's figures for the same buffer size (measured
// by crypt_bench.sh in the same run), prints ours / OpenSSL. Times are
// processor time, like OpenSSL's.
//
// usage: crypt_bench [openssl-aes-cbc-decrypt-bytes-per-s openssl-sha1-bytes-per-s]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "crypt/aes128.h"
#include "sys/cpu_features.h"
#include "crypt/decryption.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"

namespace {

using namespace zel;

constexpr size_t BUFFER_SIZE = 16384;
constexpr double SECONDS_PER_FIGURE = 1.0;

// Processor time of this thread, as openssl speed counts by default (user
// time), so that other work on the machine does not skew the ratio.
double now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs step (which processes BUFFER_SIZE bytes) for about a second, in
// batches; returns bytes per second.
template <typename F>
double throughput(F&& step) {
    for (int i = 0; i < 200; i++) step();  // warm up
    size_t bytes = 0;
    double start = now(), elapsed = 0;
    while (elapsed < SECONDS_PER_FIGURE) {
        for (int i = 0; i < 1000; i++) step();
        bytes += 1000 * BUFFER_SIZE;
        elapsed = now() - start;
    }
    return double(bytes) / elapsed;
}

double derivationMs(const char16_t* password, bool hashCopiesInput) {
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t key[16], iv[16];
    double best = 1e9;
    for (int i = 0; i < 5; i++) {
        double start = now();
        derivePasswordKey(password, salt, hashCopiesInput, key, iv);
        double ms = (now() - start) * 1000;
        if (ms < best) best = ms;
    }
    return best;
}

void printRatio(const char* what, double ours, double peer) {
    if (peer > 0)
        std::printf("  %-34s %9.1f MB/s   OpenSSL %9.1f MB/s   ratio %.2f\n", what, ours / 1e6, peer / 1e6, ours / peer);
    else
        std::printf("  %-34s %9.1f MB/s\n", what, ours / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    double opensslAes = argc > 2 ? std::atof(argv[1]) : 0;
    double opensslSha = argc > 2 ? std::atof(argv[2]) : 0;

    std::vector<uint8_t> buffer(BUFFER_SIZE);
    for (size_t i = 0; i < buffer.size(); i++) buffer[i] = uint8_t(i * 131 + (i >> 8));
    const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                             0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    const uint8_t iv[16] = {};
    Aes128Decryptor decryptor;
    aes128SetKey(&decryptor, key, iv);

    std::printf("AES instructions: %s, SHA instructions: %s\n", cpuHasAesInstructions() ? "yes" : "no",
                cpuHasShaInstructions() ? "yes" : "no");

    std::printf("AES-128-CBC decryption, %zu-byte buffers:\n", BUFFER_SIZE);
    double aesFast = throughput([&] { decryptInPlace(&decryptor, buffer.data(), ptrdiff_t(buffer.size())); });
    printRatio("decryptInPlace", aesFast, opensslAes);
    setPortableCryptOnly(true);
    double aesPortable = throughput([&] { decryptInPlace(&decryptor, buffer.data(), ptrdiff_t(buffer.size())); });
    printRatio("decryptInPlace (portable)", aesPortable, opensslAes);
    setPortableCryptOnly(false);

    std::printf("SHA-1, %zu-byte updates:\n", BUFFER_SIZE);
    Sha1Context sha;
    sha.init();
    double shaFast = throughput([&] { sha.update(buffer.data(), buffer.size()); });
    printRatio("Sha1Context::update", shaFast, opensslSha);
    setPortableCryptOnly(true);
    double shaPortable = throughput([&] { sha.update(buffer.data(), buffer.size()); });
    printRatio("Sha1Context::update (portable)", shaPortable, opensslSha);
    setPortableCryptOnly(false);
    uint32_t digest[5];
    sha.finish(digest, true);

    std::printf("Key derivation (262,144 rounds, salted, best of 5):\n");
    const char16_t* shortPassword = u"password";
    const char16_t* longPassword = u"correct horse battery staple and a few more words to pass 60";
    for (bool portable : {false, true}) {
        setPortableCryptOnly(portable);
        std::printf("  %-9s 8 chars: %6.1f ms (version 36) %6.1f ms (version 29); 60 chars: %6.1f ms / %6.1f ms\n",
                    portable ? "portable" : "fastest", derivationMs(shortPassword, true),
                    derivationMs(shortPassword, false), derivationMs(longPassword, true),
                    derivationMs(longPassword, false));
    }
    setPortableCryptOnly(false);

    if (opensslAes > 0)
        std::printf("ratio AES-128-CBC decrypt ours/OpenSSL: %.2f (goal >= 0.5)\n", aesFast / opensslAes);
    if (opensslSha > 0) std::printf("ratio SHA-1 ours/OpenSSL: %.2f\n", shaFast / opensslSha);
    return 0;
}
