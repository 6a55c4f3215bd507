// LZ decoding throughput next to zlib's inflate, in one run on the same
// data. The data: the files named on the command line, or by default the
// text of /usr/include and some programs of /usr/bin (up to 48 MB).
// Prints output MB/s of our decoder (on our -m3 packed form, with the
// CRC-32 an extraction computes) and of inflate (on the gzip level-6 form,
// with its CRC-32), and ours / inflate. Times are processor time of this
// process, best of several rounds taken in turn, so that other work on the
// machine disturbs the figures little. libdeflate (the fastest inflate we
// know, on the same gzip form, CRC-32 included) is the top anchor, when the
// benchmark is built with it.
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>
#ifdef ZEL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "extract/unpack_io.h"
#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"

namespace {

constexpr size_t DATA_LIMIT = 48u << 20;
constexpr int ROUNDS = 7;

void addFile(const std::string& path, std::vector<uint8_t>& data) { bench::appendFile(path, data, DATA_LIMIT); }

// Files under dir until data reaches limit.
void addTree(const std::string& dir, std::vector<uint8_t>& data, size_t limit) {
    bench::appendTree(dir, data, limit, DATA_LIMIT);
}

using bench::seconds;

// gzip form of data at level 6.
std::vector<uint8_t> gzip6(const std::vector<uint8_t>& data) {
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool gunzip(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) {
    z_stream z = {};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint8_t> data;
    if (argc > 1) {
        for (int i = 1; i < argc; i++) addFile(argv[i], data);
    } else {
        addTree("/usr/include", data, 32u << 20);
        addTree("/usr/bin", data, DATA_LIMIT);
    }
    if (data.empty()) {
        std::printf("no data\n");
        return 1;
    }

    zel::LzEncoderOptions options;
    options.level = 3;
    zel::LzEncoder encoder(options);
    std::vector<uint8_t> packed;
    encoder.encodeFile(data.data(), data.size(), false, &packed);
    packed.resize(packed.size() + 64, 0);

    std::vector<uint8_t> out(data.size());
    zel::UnpackIO io;
    zel::LzDecoder decoder(io, io);
    decoder.attachWindow();
    auto decodeOnce = [&] {
        io.reset();
        io.setMemoryOutput(out.data(), uint32_t(out.size()));
        io.setMemoryInput(packed.data(), packed.size());
        decoder.unpackedSize = int64_t(data.size());
        decoder.decodeFile(29, false);
    };
    std::vector<uint8_t> gz = gzip6(data);
    std::vector<uint8_t> zout(data.size());
    double oursSec = 1e9, zlibSec = 1e9, deflateSec = 1e9;
    bool zlibOk = true;
#ifdef ZEL_HAVE_LIBDEFLATE
    libdeflate_decompressor* fast = libdeflate_alloc_decompressor();
    std::vector<uint8_t> dout(data.size());
    bool deflateOk = true;
#endif
    for (int i = 0; i < ROUNDS; i++) {
        oursSec = std::min(oursSec, seconds(decodeOnce));
        zlibSec = std::min(zlibSec, seconds([&] { zlibOk = gunzip(gz, zout) && zlibOk; }));
#ifdef ZEL_HAVE_LIBDEFLATE
        deflateSec = std::min(deflateSec, seconds([&] {
            size_t got = 0;
            deflateOk = libdeflate_gzip_decompress(fast, gz.data(), gz.size(), dout.data(), dout.size(), &got) ==
                            LIBDEFLATE_SUCCESS && got == data.size() && deflateOk;
        }));
#endif
    }
#ifdef ZEL_HAVE_LIBDEFLATE
    libdeflate_free_decompressor(fast);
    if (!deflateOk || dout != data) {
        std::printf("MISMATCH: libdeflate\n");
        return 1;
    }
#endif
    if (io.unpackedWritten != data.size() || out != data ||
        ~io.unpackedCrc != uint32_t(crc32(0, data.data(), uInt(data.size())))) {
        std::printf("MISMATCH: our decoder did not give the data back\n");
        return 1;
    }
    if (!zlibOk || zout != data) {
        std::printf("MISMATCH: inflate\n");
        return 1;
    }
    size_t zsize = gz.size();

    double mb = double(data.size()) / (1 << 20);
    std::printf("data %.1f MB; ours -m3 packed %.1f MB, gzip -6 packed %.1f MB\n", mb,
                double(packed.size()) / (1 << 20), double(zsize) / (1 << 20));
    std::printf("LzDecoder:    %8.1f MB/s output\n", mb / oursSec);
    std::printf("zlib inflate: %8.1f MB/s output (zlib %s)\n", mb / zlibSec, zlibVersion());
    if (deflateSec < 1e9)
        std::printf("libdeflate:   %8.1f MB/s output (gzip decompress, top anchor)\n", mb / deflateSec);
    std::printf("ratio ours/inflate: %.2f (goal >= 1.5)\n", zlibSec / oursSec);
    if (deflateSec < 1e9) std::printf("ratio ours/libdeflate: %.2f\n", deflateSec / oursSec);
    return 0;
}
