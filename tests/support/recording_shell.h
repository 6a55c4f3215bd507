// A shell for tests: keeps every line and answers questions from a script.
#pragma once
#include <string>
#include <vector>

#include "shell/shell_ops.h"

namespace zel::test {

class RecordingShell : public BasicShell {
public:
    RecordingShell();
    ~RecordingShell() override;

    struct Line {
        bool isError;
        std::string text;
    };
    std::vector<Line> lines;
    std::vector<std::string> errors() const;
    std::vector<std::string> normals() const;

    // Answers to askReplaceFile, taken in order ("Y", "N", "C"; "A" yes to
    // all, "L" no to all; "R:new name" renames; "U" no way to ask); when
    // they run out the answer is No. With overwriteAll or skipAll set no
    // answer is taken, as in the real shells.
    std::vector<std::string> replaceAnswers;
    // The names the replace question was shown for.
    std::vector<std::string> replaceAsked;
    std::vector<std::string> passwords;
    std::vector<std::string> nextVolumes;  // empty string = give up
    int finishFatalCalls = 0;

    void appendInfoLine(bool isError, const char* text) override;
    ReplaceChoice askReplaceFile(char* fileName, size_t capacity, uint32_t newSize, uint32_t newDosTime) override;
    bool askPassword(int kind, const char* name, char* passwordOut, size_t capacity) override;
    bool askNextVolume(char* nameInOut, size_t capacity) override;
    void finishFatal() override;

private:
    Shell* previous_;
};

// Resets the process-wide run records and the error state between tests.
void resetRunRecords();

}  // namespace zel::test
