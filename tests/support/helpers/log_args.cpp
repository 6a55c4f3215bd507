// A stand-in for an installer's Setup or Presetup program: appends one line
// to the file named by ZEL_LOG_FILE (else log_args.txt in the current
// folder) with its name, arguments, current folder and %sfxname%, then
// ends with the exit code given by ZEL_LOG_EXIT (default 0), after
// ZEL_LOG_WAIT_MS milliseconds when that is set (a program still running).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const char* logFile = std::getenv("ZEL_LOG_FILE");
    std::FILE* f = std::fopen(logFile && *logFile ? logFile : "log_args.txt", "ab");
    if (!f) return 99;
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    const char* sfxname = std::getenv("sfxname");
    std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    std::fprintf(f, "program=%s|args=", program.c_str());
    for (int i = 1; i < argc; i++) std::fprintf(f, "%s%s", i > 1 ? " " : "", argv[i]);
    std::fprintf(f, "|cwd=%s|sfxname=%s\n", cwd.c_str(), sfxname ? sfxname : "");
    std::fclose(f);
    if (const char* wait = std::getenv("ZEL_LOG_WAIT_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(wait)));
    const char* code = std::getenv("ZEL_LOG_EXIT");
    return code ? std::atoi(code) : 0;
}
