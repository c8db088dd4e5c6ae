// Holds a file open as another program may (an image viewer, an editor),
// for windows_tests.sh: opened for reading without sharing anything
// (share mode 0), so that no other program can open, replace or delete it
// while it is held. Prints "held" once it holds the file, and lets go when
// a line, or the end, comes on standard input. Status 1, with the system's
// error code, when the file cannot be opened.
//
//   hold_file.exe FILE
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

int main() {
    // The name in any letters: the wide command line, not argv.
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::fputs("usage: hold_file FILE\n", stderr);
        return 2;
    }
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
    CloseHandle(file);
    return 0;
}
