// zelpak a -v: volume sets.
#include "volume_cmd.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "installer_file.h"
#include "pack/volume_writer.h"

namespace zelpak {

// "-vn" sets only numbered, so it can be given together with a "-vSIZE" switch in either order.
bool parseVolumeSwitch(const std::string& a, VolumeSwitch* v) {
    if (a == "-vn") {
        v->numbered = true;
        return true;
    }
    if (a.compare(0, 2, "-v") != 0) return false;
    // A zero from parseVolumeSize, and a bare "-v", count as malformed.
    v->size = zel::parseVolumeSize(a.substr(2));
    return v->size != 0;
}

int writeVolumeSet(const std::vector<uint8_t>& archive, const std::string& archiveArg, const VolumeSwitch& v,
                   const std::vector<uint8_t>& moduleBytes, const std::string& headerPassword, size_t entries,
                   int warnings) {
    zel::VolumeSetOptions options;
    options.volumeSize = v.size;
    options.numbered = v.numbered;
    options.firstPrefix = moduleBytes;
    options.headerPassword = headerPassword;
    std::vector<zel::Volume> volumes;
    std::string error;
    // On failure no file has been written yet.
    if (!zel::splitIntoVolumes(archive, zel::firstVolumeName(archiveArg, v.numbered), options, &volumes, &error)) {
        std::fprintf(stderr, "zelpak: %s: %s\n", archiveArg.c_str(), error.c_str());
        return EXIT_FATAL;
    }
    for (size_t n = 0; n < volumes.size(); n++) {
        const fs::path path = argPath(volumes[n].name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(volumes[n].bytes.data()),
                  static_cast<std::streamsize>(volumes[n].bytes.size()));
        out.close();
        // Checked after close so that a failed flush counts too.
        if (!out) {
            std::fprintf(stderr, "zelpak: cannot write %s\n", volumes[n].name.c_str());
            std::error_code ec;
            // Removes every volume written so far, the failed one included.
            for (size_t k = 0; k <= n; k++) fs::remove(argPath(volumes[k].name), ec);
            return EXIT_CREATE;
        }
#ifndef _WIN32
        // Only the first volume carries the module, so only it is made executable; add keeps the
        // existing bits, and errors are ignored.
        if (n == 0 && !moduleBytes.empty()) {
            std::error_code ec;
            fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, ec);
        }
#endif
        // The checksum is stamped into the first volume after it is written in full.
        if (n == 0 && !moduleBytes.empty() && !stampPeChecksum(path)) {
            std::fprintf(stderr, "zelpak: cannot write the checksum of %s\n", volumes[n].name.c_str());
            return EXIT_CREATE;
        }
        std::printf("%s\n", volumes[n].name.c_str());
    }
    std::printf("%zu entries written to %zu volumes\n", entries, volumes.size());
    // Warnings from earlier steps turn a success into EXIT_WARNING.
    return warnings ? EXIT_WARNING : EXIT_OK;
}

}  // namespace zelpak
