// Archives for the extraction tests: built with the archive writer into a
// temporary folder, extracted through the engine with a recording shell.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sys/error_state.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "pack/archive_writer.h"
#include "shell/run_state.h"
#include "support/programs.h"
#include "support/recording_shell.h"

namespace zel::test {

// A file or directory entry, or a raw step on the writer.
struct Item {
    std::string name;
    std::string data;
    bool isDirectory = false;
    std::function<bool(ArchiveWriter&)> step;  // when set, used instead
};

inline Item file(const std::string& name, const std::string& data) { return Item{name, data, false, nullptr}; }
inline Item folder(const std::string& name) { return Item{name, "", true, nullptr}; }
inline Item step(std::function<bool(ArchiveWriter&)> f) { return Item{"", "", false, std::move(f)}; }

inline std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::vector<uint8_t> buildArchive(const std::vector<Item>& items, WriterOptions options = {}) {
    MemorySink sink;
    ArchiveWriter w(&sink, options);
    EXPECT_TRUE(w.begin());
    for (const Item& it : items) {
        if (it.step) {
            EXPECT_TRUE(it.step(w)) << w.lastError();
            continue;
        }
        EntryInfo info;
        info.name = widen(it.name);
        info.isDirectory = it.isDirectory;
        info.attributes = it.isDirectory ? 0x10 : 0x20;
        info.modified = LocalDateTime{2020, 5, 17, 10, 30, 44, 0, 0, 0};
        MemorySource src(it.data.data(), it.data.size());
        EXPECT_TRUE(w.addEntry(info, &src)) << w.lastError();
    }
    EXPECT_TRUE(w.finish());
    return sink.bytes;
}

// Flips one byte of the first occurrence of text in the archive.
inline void damage(std::vector<uint8_t>* bytes, const std::string& text) {
    auto it = std::search(bytes->begin(), bytes->end(), text.begin(), text.end());
    ASSERT_NE(it, bytes->end());
    *it ^= 0x55;
}

// The engine's separator.
inline std::string enginePath(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Death tests on Windows run the whole test again in a new process: the
// child finds the parent's folder in this variable.
constexpr const char* SHARED_DIR_VARIABLE = "ZEL_EXTRACT_SHARED_DIR";

inline void setSharedDir(const char* value) {
#ifdef _WIN32
    _putenv_s(SHARED_DIR_VARIABLE, value ? value : "");
#else
    if (value)
        setenv(SHARED_DIR_VARIABLE, value, 1);
    else
        unsetenv(SHARED_DIR_VARIABLE);
#endif
}

class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetRunRecords();
        const char* shared = std::getenv(SHARED_DIR_VARIABLE);
        base = shared && shared[0] ? shared : dir.path();
    }

    // Runs statement, which must end the process with code 255, in a death
    // test that works on the folder of this test.
    template <typename F>
    void expectUserBreak(F statement) {
        setSharedDir(base.c_str());
        EXPECT_EXIT(statement(), ::testing::ExitedWithCode(255), "");
        setSharedDir(nullptr);
    }

    // Writes the archive and extracts it into out/ with the engine.
    int extract(const std::vector<uint8_t>& archive, bool neverAsk = false, bool testMode = false) {
        writeFile(archivePath(), std::string(archive.begin(), archive.end()));
        return run(neverAsk, testMode);
    }
    int run(bool neverAsk = false, bool testMode = false) {
        ExtractOptions options;
        options.includeMasks.add("*");
        options.archiveNames.add(enginePath(archivePath()).c_str());
        EXPECT_TRUE(options.setDestination(enginePath(out("")).c_str()));
        options.neverAsk = neverAsk;
        options.testMode = testMode;
        runExtraction(options);
        return errorState.code;
    }

    std::string archivePath() const { return base + "/test.tav"; }
    std::string out(const std::string& name) const { return base + "/out/" + name; }
    bool errorSaid(const std::string& text) const {
        for (const std::string& e : shell.errors())
            if (e == text) return true;
        return false;
    }
    // Temporary siblings left anywhere under out/.
    int leftovers() const {
        int n = 0;
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(base + "/out", ec))
            if (e.path().filename().string().rfind("~zel", 0) == 0) n++;
        return n;
    }

    TempDir dir;
    std::string base;  // dir, or the parent's folder in a death test child
    RecordingShell shell;
};

}  // namespace zel::test
