// Fuzz target: the archive reader over arbitrary bytes. Each input becomes
// a file that is identified and then read block by block, encrypted
// headers included (through a stand-in cipher), with the packed wide names,
// extended times and service data that the headers carry.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive_reader.h"
#include "archive/block_decode.h"
#include "sys/error_state.h"
#include "fuzz_util.h"

namespace {

uint8_t key = 0;
void prepare(zel::Aes128Decryptor*, const char* password, const uint8_t* salt, bool, bool) {
    key = static_cast<uint8_t>(password[0] ^ salt[0]);
}
void decrypt(zel::Aes128Decryptor*, uint8_t* data, int length) {
    for (int i = 0; i < length; i++) data[i] ^= key;
}
const zel::HeaderCryptLinks LINKS = {prepare, decrypt};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchPath("archive_fuzz", ".bin");
    zel::setHeaderCryptLinks(&LINKS);
    if (!fuzz::writeScratchFile(path, data, size)) return 0;

    zel::ReaderSettings options;
    std::strcpy(options.password, "x");
    zel::ArchiveReader reader(&options);
    if (!reader.open(path.c_str())) return 0;
    // A seek far beyond the end would be a fatal stop with reports on: the
    // target wants to see the reader carry on.
    reader.reportErrors = false;
    if (reader.identifyArchive(true)) {
        for (int blocks = 0; blocks < 4096 && reader.isOpen(); blocks++) {
            if (reader.readBlock() == 0) break;
            if (reader.currentType == zel::BLOCK_END) break;
            reader.seekToNextBlock();
        }
    }
    reader.close();
    zel::errorState.code = 0;

    // The packed name decoder straight on the input, against its own bytes.
    if (size > 1) {
        char16_t out[zel::PACKED_NAME_UNITS];
        const size_t split = data[0] % size;
        zel::decodePackedUnicodeName(data, split, data + split, size - split, out, zel::PACKED_NAME_UNITS);
    }
    return 0;
}
