// The script's system services on Linux: posix_spawn and xdg-open for
// programs and documents, XDG folders, the saved-paths file, .desktop
// shortcuts, a deletion walk that never follows links.
#include "sys/platform_services.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "sys/charset.h"
#include "sys/posix/native_name.h"

extern char** environ;

namespace zel {

namespace {

constexpr size_t NATIVE = NATIVE_PATH_CAPACITY;

// A bounded text builder: appends never write past the buffer; ok turns
// false once something did not fit.
struct Text {
    char* buf;
    size_t cap;
    size_t len = 0;
    bool ok = true;
    Text(char* b, size_t c) : buf(b), cap(c) {
        if (cap) buf[0] = 0;
        else ok = false;
    }
    // What does not fit is cut (the part that fits is kept) and ok turns
    // false.
    Text& add(const char* s, size_t n) {
        if (!ok) return *this;
        size_t room = len < cap ? cap - 1 - len : 0;
        if (n > room) {
            n = room;
            ok = false;
        }
        if (n) memcpy(buf + len, s, n);
        len += n;
        if (cap) buf[len] = 0;
        return *this;
    }
    Text& add(const char* s) { return add(s, strlen(s)); }
    Text& add(char c) { return add(&c, 1); }
};

bool native(const char* path, char* out) { return toNativePath(path, nullptr, out, NATIVE); }

// Copies a system path to out with "\" separators.
bool giveBack(const char* nativePath, char* out, int capacity) {
    if (capacity <= 0) return false;
    size_t n = strlen(nativePath);
    if (n >= static_cast<size_t>(capacity)) {
        out[0] = 0;
        return false;
    }
    memcpy(out, nativePath, n + 1);
    fromNativePath(out);
    return true;
}

// An environment variable that holds an absolute path (the XDG rule: empty
// or relative values are ignored).
const char* absoluteEnv(const char* name) {
    const char* v = getenv(name);
    return v && v[0] == '/' ? v : nullptr;
}

const char* homeFolder() {
    const char* h = absoluteEnv("HOME");
    if (h) return h;
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
}

// $VAR, else ~/fallback; then suffix.
bool xdgFolder(char* out, const char* var, const char* fallback, const char* suffix) {
    Text t(out, NATIVE);
    if (const char* v = absoluteEnv(var)) {
        t.add(v);
    } else {
        const char* home = homeFolder();
        if (!home) return false;
        t.add(home).add('/').add(fallback);
    }
    if (suffix) t.add(suffix);
    // No trailing separator (a root keeps its own).
    while (t.ok && t.len > 1 && out[t.len - 1] == '/') out[--t.len] = 0;
    return t.ok;
}

bool makeFoldersAlong(const char* path, mode_t mode) {
    char buf[NATIVE];
    size_t n = strlen(path);
    if (n >= sizeof buf) return false;
    memcpy(buf, path, n + 1);
    for (size_t i = 1; i <= n; ++i) {
        if (buf[i] != '/' && buf[i] != 0) continue;
        char c = buf[i];
        buf[i] = 0;
        if (mkdir(buf, mode) != 0 && errno != EEXIST) return false;
        buf[i] = c;
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExecutableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// The first executable "dir/name" along $PATH.
bool findOnPath(const char* name, char* out) {
    const char* path = getenv("PATH");
    if (!path || strchr(name, '/')) return false;
    while (*path) {
        const char* end = strchr(path, ':');
        size_t n = end ? static_cast<size_t>(end - path) : strlen(path);
        if (n > 0) {
            Text t(out, NATIVE);
            t.add(path, n).add('/').add(name);
            if (t.ok && isExecutableFile(out)) return true;
        }
        if (!end) break;
        path = end + 1;
    }
    out[0] = 0;
    return false;
}

// Splits text like a shell's words, without expansion: blanks separate,
// double quotes group (and are dropped). Words are written into storage.
int splitWords(const char* text, char* storage, size_t capacity, char** words, int maxWords) {
    int count = 0;
    size_t n = 0;
    const char* p = text ? text : "";
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p || count == maxWords) break;
        words[count++] = storage + n;
        bool quoted = false;
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '"') {
                quoted = !quoted;
                continue;
            }
            if (n + 1 < capacity) storage[n++] = *p;
        }
        if (n < capacity) storage[n++] = 0;
        else storage[capacity - 1] = 0;
    }
    return count;
}

bool spawn(char* const* argv, pid_t* pid) {
    posix_spawn_file_actions_t* noActions = nullptr;
    return posix_spawn(pid, argv[0], noActions, nullptr, argv, environ) == 0;
}

// The interpreter line of a script file without an execute bit: "#!" then
// the interpreter and at most one argument.
bool readInterpreter(const char* path, char* interp, char* arg) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char line[512];
    ssize_t got = read(fd, line, sizeof line - 1);
    close(fd);
    if (got < 3 || line[0] != '#' || line[1] != '!') return false;
    line[got] = 0;
    char* end = strchr(line, '\n');
    if (!end) return false;
    *end = 0;
    char* p = line + 2;
    while (*p == ' ' || *p == '\t') ++p;
    char* q = p;
    while (*q && *q != ' ' && *q != '\t') ++q;
    if (q == p) return false;
    size_t n = static_cast<size_t>(q - p);
    memcpy(interp, p, n);
    interp[n] = 0;
    while (*q == ' ' || *q == '\t') ++q;
    // One optional argument: the rest of the line, trailing blanks cut.
    size_t m = strlen(q);
    while (m && (q[m - 1] == ' ' || q[m - 1] == '\t' || q[m - 1] == '\r')) --m;
    memcpy(arg, q, m);
    arg[m] = 0;
    return true;
}

// The child's state per pid: reaped children report "ended" from then on.
struct Reaped {
    pid_t pid;
    bool ended;
};
Reaped reaped[16];

bool deleteInside(int dirFd, dev_t device, int depth);

// Removes one name inside dirFd: a folder by its contents first.
bool removeEntry(int dirFd, const char* name, dev_t device, int depth) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name, 0) == 0;
    // Another file system mounted here stays, with what is above it.
    if (st.st_dev != device || depth > 200) return false;
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && st.st_uid == geteuid()) {
        fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0);
        fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return false;
    if ((st.st_mode & S_IRWXU) != S_IRWXU && st.st_uid == geteuid()) fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    bool all = deleteInside(fd, device, depth + 1);
    close(fd);
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && all;
}

bool deleteInside(int dirFd, dev_t device, int depth) {
    int walkFd = dup(dirFd);
    if (walkFd < 0) return false;
    DIR* dir = fdopendir(walkFd);
    if (!dir) {
        close(walkFd);
        return false;
    }
    bool all = true;
    // Names are collected a batch at a time: removing while reading may
    // skip entries, so the folder is read again until nothing is removed.
    for (bool removedAny = true; removedAny;) {
        removedAny = false;
        rewinddir(dir);
        while (struct dirent* e = readdir(dir)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            if (removeEntry(dirFd, e->d_name, device, depth)) removedAny = true;
        }
    }
    rewinddir(dir);
    while (struct dirent* e = readdir(dir))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) all = false;
    closedir(dir);
    return all;
}

constexpr size_t SAVED_PATHS_LIMIT = 1 << 20;

bool savedPathsFile(char* folder, char* file) {
    if (!xdgFolder(folder, "XDG_CONFIG_HOME", ".config", "/zelpak-sfx")) return false;
    Text t(file, NATIVE);
    t.add(folder).add("/saved-paths");
    return t.ok;
}

// The whole saved-paths file in a heap buffer (empty when missing).
char* readWholeFile(const char* path, size_t* size) {
    *size = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    char* data = static_cast<char*>(malloc(SAVED_PATHS_LIMIT + 1));
    if (!data) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (fd >= 0) {
        for (;;) {
            ssize_t got = read(fd, data + *size, SAVED_PATHS_LIMIT - *size);
            if (got <= 0) break;
            *size += static_cast<size_t>(got);
        }
        close(fd);
    }
    data[*size] = 0;
    return data;
}

// The line's value when it is "name=...", else null.
const char* lineValue(const char* line, size_t lineLength, const char* name) {
    size_t n = strlen(name);
    if (lineLength <= n || memcmp(line, name, n) != 0 || line[n] != '=') return nullptr;
    return line + n + 1;
}

bool validSavedText(const char* s) { return s[0] && !strpbrk(s, "\r\n"); }

// Writes data to path through a temporary sibling and a rename, so a
// reader sees the old file or the new one and a link at path is replaced.
bool replaceFile(const char* folder, const char* path, const char* data, size_t size, mode_t mode) {
    char temp[NATIVE];
    Text t(temp, NATIVE);
    t.add(folder).add("/.zelsfx-XXXXXX");
    if (!t.ok) return false;
    int fd = mkstemp(temp);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < size;) {
        ssize_t w = write(fd, data + done, size - done);
        if (w <= 0) ok = false;
        else done += static_cast<size_t>(w);
    }
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp, path) == 0;
    if (!ok) unlink(temp);
    return ok;
}

// Desktop-entry string escapes ("\" as "\\"; the values hold no line ends).
void addEscaped(Text& t, const char* s) {
    for (; *s; ++s) {
        if (*s == '\\') t.add("\\\\");
        else if (*s == '\n') t.add("\\n");
        else if (*s == '\r') t.add("\\r");
        else t.add(*s);
    }
}

// The Exec program: quoted (with \" \` \$ \\ inside) when it holds a
// character the desktop-entry rules reserve; "%" doubled everywhere. The
// string escapes are applied on top when written.
void execProgram(Text& t, const char* path) {
    bool quote = strpbrk(path, " \t\"'\\><~|&;$*?#()`") != nullptr;
    char buf[NATIVE * 2];
    Text e(buf, sizeof buf);
    if (quote) e.add('"');
    for (const char* p = path; *p; ++p) {
        if (quote && strchr("\"`$\\", *p)) e.add('\\');
        if (*p == '%') e.add('%');
        e.add(*p);
    }
    if (quote) e.add('"');
    if (!e.ok) t.ok = false;
    else addEscaped(t, buf);
}

}  // namespace

bool launchProgram(const LaunchRequest& request, ProcessHandle* process) {
    *process = 0;
    if (request.verb && strcasecmp(request.verb, "Install") == 0) return true;
    char file[NATIVE];
    if (!native(request.file, file)) return false;

    char program[NATIVE];
    struct stat st;
    if (stat(file, &st) == 0) {
        if (file[0] == '/') {
            strcpy(program, file);
        } else {
            char cwd[NATIVE];
            if (!getcwd(cwd, sizeof cwd)) return false;
            Text t(program, NATIVE);
            t.add(cwd).add('/').add(file);
            if (!t.ok) return false;
        }
    } else if (!findOnPath(file, program)) {
        return false;
    }

    static char storage[8192];
    char* argv[264];
    int argc = 0;
    char interp[512], interpArg[512];
    bool direct = isExecutableFile(program);
    if (direct) {
        argv[argc++] = program;
    } else if (readInterpreter(program, interp, interpArg)) {
        argv[argc++] = interp;
        if (interpArg[0]) argv[argc++] = interpArg;
        argv[argc++] = program;
    } else {
        // A document: opened by the desktop's handler, which gives no
        // process to wait on.
        char opener[NATIVE];
        if (!findOnPath("xdg-open", opener)) return false;
        char* openArgv[] = {opener, program, nullptr};
        pid_t pid;
        if (!spawn(openArgv, &pid)) return false;
        return true;
    }
    argc += splitWords(request.parameters, storage, sizeof storage, argv + argc, 260 - argc);
    argv[argc] = nullptr;
    pid_t pid;
    if (!spawn(argv, &pid)) return false;
    *process = pid;
    return true;
}

bool waitForInputIdle(ProcessHandle, uint32_t) { return true; }

bool waitForProcessEnd(ProcessHandle process, uint32_t ms) {
    if (process <= 0) return true;
    pid_t pid = static_cast<pid_t>(process);
    for (Reaped& r : reaped)
        if (r.pid == pid) return r.ended;
    for (uint32_t waited = 0;; waited += 10) {
        int status;
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno == ECHILD)) {
            for (Reaped& r : reaped)
                if (r.pid == 0) {
                    r = {pid, true};
                    break;
                }
            return true;
        }
        if (got < 0 && errno != EINTR) return true;
        if (waited >= ms) return false;
        sleepMilliseconds(ms - waited < 10 ? ms - waited : 10);
    }
}

void closeProcessHandle(ProcessHandle process) {
    for (Reaped& r : reaped)
        if (r.pid == static_cast<pid_t>(process)) r = {0, false};
}

void discardPendingMessage() {}

void sleepMilliseconds(uint32_t ms) {
    struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool getSpecialFolder(SpecialFolder folder, char* out, int capacity) {
    if (capacity > 0) out[0] = 0;
    char path[NATIVE];
    bool ok = false;
    switch (folder) {
    case SpecialFolder::Desktop: ok = xdgFolder(path, "XDG_DESKTOP_DIR", "Desktop", nullptr); break;
    case SpecialFolder::Programs:
    case SpecialFolder::StartMenu:
        ok = xdgFolder(path, "XDG_DATA_HOME", ".local/share", "/applications");
        break;
    case SpecialFolder::Startup: ok = xdgFolder(path, "XDG_CONFIG_HOME", ".config", "/autostart"); break;
    case SpecialFolder::ProgramFiles: return false;
    case SpecialFolder::Temporary: {
        const char* tmp = absoluteEnv("TMPDIR");
        Text t(path, NATIVE);
        t.add(tmp ? tmp : "/tmp");
        while (t.ok && t.len > 1 && path[t.len - 1] == '/') path[--t.len] = 0;
        ok = t.ok;
        // Programs run from the temporary folder: a noexec mount cannot
        // hold them, so the user's cache folder takes its place.
        struct statvfs vfs;
        if (ok && statvfs(path, &vfs) == 0 && (vfs.f_flag & ST_NOEXEC)) {
            ok = xdgFolder(path, "XDG_CACHE_HOME", ".cache", nullptr) && makeFoldersAlong(path, 0700);
        }
        break;
    }
    }
    return ok && giveBack(path, out, capacity);
}

CreateResult createFolderExclusive(const char* path) {
    char p[NATIVE];
    if (!native(path, p)) return CreateResult::Failed;
    // mkdir never follows a link of that name: it fails with EEXIST.
    if (mkdir(p, 0700) == 0) return CreateResult::Created;
    return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
}

bool deleteTree(const char* path) {
    char p[NATIVE];
    if (!native(path, p)) return false;
    // Split into the parent folder and the last name, and work from a
    // descriptor of the parent, so nothing along the way is looked up again.
    size_t n = strlen(p);
    while (n > 1 && p[n - 1] == '/') p[--n] = 0;
    char* slash = strrchr(p, '/');
    const char* name = p;
    int parent;
    if (!slash) {
        parent = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (slash == p) {
        if (!p[1]) return false;  // never the root itself
        parent = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        name = p + 1;
    } else {
        *slash = 0;
        parent = open(p, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        name = slash + 1;
    }
    if (parent < 0) return false;
    if (!strcmp(name, ".") || !strcmp(name, "..")) {
        close(parent);
        return false;
    }
    struct stat st;
    bool ok;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) ok = errno == ENOENT;
    else ok = removeEntry(parent, name, st.st_dev, 0);
    close(parent);
    return ok;
}

bool deleteAtRestart(const char*) { return false; }

void notifyFolderChanged(const char*) {}

bool readSavedPathValue(const char* valueName, char* out, int capacity) {
    if (capacity > 0) out[0] = 0;
    char folder[NATIVE], file[NATIVE];
    if (!validSavedText(valueName) || strchr(valueName, '=') || !savedPathsFile(folder, file)) return false;
    size_t size;
    char* data = readWholeFile(file, &size);
    if (!data) return false;
    const char* found = nullptr;
    size_t foundLength = 0;
    for (size_t pos = 0; pos < size;) {
        const char* line = data + pos;
        const char* end = static_cast<const char*>(memchr(line, '\n', size - pos));
        size_t len = end ? static_cast<size_t>(end - line) : size - pos;
        if (const char* v = lineValue(line, len, valueName)) {
            found = v;
            foundLength = len - static_cast<size_t>(v - line);
        }
        pos += len + 1;
    }
    bool ok = found && foundLength > 0 && foundLength < static_cast<size_t>(capacity);
    if (ok) {
        memcpy(out, found, foundLength);
        out[foundLength] = 0;
        fromNativePath(out);
    }
    free(data);
    return ok;
}

bool writeSavedPathValue(const char* valueName, const char* destination) {
    char folder[NATIVE], file[NATIVE], dest[NATIVE];
    // A name holding "=" could not be told from its value on reading.
    if (!validSavedText(valueName) || strchr(valueName, '=') || !validSavedText(destination)) return false;
    if (!native(destination, dest) || !savedPathsFile(folder, file)) return false;
    if (!makeFoldersAlong(folder, 0700)) return false;
    size_t size;
    char* old = readWholeFile(file, &size);
    if (!old) return false;
    size_t newLineLength = strlen(valueName) + 1 + strlen(dest) + 1;
    char* data = static_cast<char*>(malloc(size + newLineLength + 2));
    if (!data) {
        free(old);
        return false;
    }
    // Every other name's lines stay; this name keeps only the new line.
    size_t n = 0;
    for (size_t pos = 0; pos < size;) {
        const char* line = old + pos;
        const char* end = static_cast<const char*>(memchr(line, '\n', size - pos));
        size_t len = end ? static_cast<size_t>(end - line) : size - pos;
        if (len > 0 && !lineValue(line, len, valueName)) {
            memcpy(data + n, line, len);
            n += len;
            data[n++] = '\n';
        }
        pos += len + 1;
    }
    free(old);
    n += static_cast<size_t>(stpcpy(stpcpy(stpcpy(data + n, valueName), "="), dest) - (data + n));
    data[n++] = '\n';
    bool ok = n <= SAVED_PATHS_LIMIT && replaceFile(folder, file, data, n, 0600);
    free(data);
    return ok;
}

bool shortcutFileName(const char* name, char* out, int capacity) {
    if (capacity > 0) out[0] = 0;
    size_t n = strlen(name);
    if (n >= 4 && strcasecmp(name + n - 4, ".lnk") == 0) n -= 4;
    if (n == 0 || n + 8 >= static_cast<size_t>(capacity)) return false;
    memcpy(out, name, n);
    memcpy(out + n, ".desktop", 9);
    return true;
}

bool createShortcut(const ShortcutRequest& r) {
    char target[NATIVE], link[NATIVE], folder[NATIVE], icon[NATIVE];
    if (!native(r.target, target) || !native(r.linkPath, link)) return false;
    strcpy(folder, link);
    char* slash = strrchr(folder, '/');
    if (!slash) return false;
    *slash = 0;
    char name[NATIVE];
    strcpy(name, slash + 1);
    size_t nameLength = strlen(name);
    if (nameLength > 8 && strcmp(name + nameLength - 8, ".desktop") == 0) name[nameLength - 8] = 0;

    char targetFolder[NATIVE];
    strcpy(targetFolder, target);
    char* cut = strrchr(targetFolder, '/');
    if (cut) *(cut == targetFolder ? cut + 1 : cut) = 0;
    else targetFolder[0] = 0;

    static char buf[4 * NATIVE + 8192];
    Text t(buf, sizeof buf);
    t.add("[Desktop Entry]\nType=Application\nName=");
    addEscaped(t, name);
    t.add("\nExec=");
    execProgram(t, target);
    if (r.arguments && r.arguments[0]) {
        char args[NATIVE * 2];
        // Arguments as written, "%" doubled (field codes).
        Text b(args, sizeof args);
        b.add(' ');
        const char* s = r.arguments;
        while (*s == ' ') ++s;
        for (; *s; ++s) {
            if (*s == '%') b.add('%');
            b.add(*s);
        }
        if (!b.ok) return false;
        addEscaped(t, args);
    }
    if (targetFolder[0]) {
        t.add("\nPath=");
        addEscaped(t, targetFolder);
    }
    if (r.description && r.description[0]) {
        t.add("\nComment=");
        addEscaped(t, r.description);
    }
    if (r.iconFile && r.iconFile[0]) {
        if (!native(r.iconFile, icon)) return false;
        t.add("\nIcon=");
        addEscaped(t, icon);
    }
    t.add('\n');
    if (!t.ok) return false;
    return replaceFile(folder, link, buf, t.len, 0755);
}

bool expandEnvironment(const char* text, char* out, int capacity) {
    if (capacity <= 0) return false;
    Text t(out, static_cast<size_t>(capacity));
    const char* p = text;
    while (*p && t.ok) {
        const char* close = *p == '%' ? strchr(p + 1, '%') : nullptr;
        if (!close) {
            const char* next = strchr(p + 1, '%');
            size_t n = next ? static_cast<size_t>(next - p) : strlen(p);
            t.add(p, n);
            p += n;
            continue;
        }
        char name[256];
        size_t n = static_cast<size_t>(close - p - 1);
        const char* value = nullptr;
        if (n > 0 && n < sizeof name) {
            memcpy(name, p + 1, n);
            name[n] = 0;
            value = getenv(name);
            if (!value && (!strcasecmp(name, "TEMP") || !strcasecmp(name, "TMP"))) {
                value = absoluteEnv("TMPDIR");
                if (!value) value = "/tmp";
            }
        }
        if (value) {
            t.add(value);
            p = close + 1;
        } else {
            // Unknown: stays as written; the closing "%" may open the next.
            t.add(p, n + 1);
            p = close;
        }
    }
    if (t.ok) return true;
    out[characterCut(out, t.len)] = 0;
    return false;
}

}  // namespace zel
