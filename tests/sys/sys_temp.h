// A temporary folder for file-system tests, with its path in the engine's
// form ("\" separators).
#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace zel::test {

inline std::string engineForm(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

class SysTemp {
public:
    // A fixed name gives the same folder in a death test's child process
    // (which re-runs the test from the start on Windows).
    explicit SysTemp(const std::string& fixedName = "") {
        std::string leaf = fixedName.empty()
                               ? "zelsys-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())
                               : "zelsys-" + fixedName;
        root = std::filesystem::temp_directory_path() / leaf;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        std::filesystem::create_directories(root);
        engine = engineForm(root.string());
    }
    ~SysTemp() {
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    std::string at(const std::string& rel) const { return engine + "\\" + rel; }
    std::filesystem::path fs(const std::string& rel) const { return root / std::filesystem::u8path(rel); }
    void put(const std::string& rel, const std::string& bytes) const {
        std::ofstream(fs(rel), std::ios::binary) << bytes;
    }

    std::filesystem::path root;
    std::string engine;
};

}  // namespace zel::test
