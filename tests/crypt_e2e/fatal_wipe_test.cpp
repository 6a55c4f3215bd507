// A fatal stop wipes every password and key before the process ends.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>

#include "crypt/key_cache.h"
#include "sys/error_state.h"
#include "extract/extract_options.h"
#include "shell/run_state.h"
#include "support/recording_shell.h"

namespace {

bool allZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i]) return false;
    return true;
}

zel::ExtractOptions* heldOptions = nullptr;

// The shell's last word on a fatal stop comes after the wiping: it says
// what it finds still in memory.
class CheckingShell : public zel::test::RecordingShell {
public:
    void finishFatal() override {
        const bool options = allZero(heldOptions->password, sizeof heldOptions->password);
        const bool remembered =
            allZero(zel::sfxSettings.rememberedPassword, sizeof zel::sfxSettings.rememberedPassword);
        const bool cache = allZero(&zel::keyCache, sizeof zel::keyCache);
        std::fprintf(stderr, "options %d remembered %d cache %d\n", options, remembered, cache);
    }
};

void stopWithSecretsHeld() {
    zel::test::resetRunRecords();
    CheckingShell shell;
    heldOptions = new zel::ExtractOptions;
    std::strcpy(heldOptions->password, "options secret");
    std::strcpy(zel::sfxSettings.rememberedPassword, "remembered secret");
    uint8_t key[16];
    uint8_t iv[16];
    zel::getPasswordKey("cached secret", nullptr, true, key, iv);
    zel::addFatalWipe(heldOptions->password, sizeof heldOptions->password);
    zel::fatalStop(zel::CODE_FATAL);
}

TEST(FatalStop, WipesPasswordsAndKeys) {
    EXPECT_EXIT(stopWithSecretsHeld(), ::testing::ExitedWithCode(2), "options 1 remembered 1 cache 1");
}

}  // namespace
