// A stand-in for Windows' getmac in the tests' Wine prefix (Wine has none):
// copied there as C:\windows\system32\getmac.exe, where cmd.exe finds it as
// it finds Windows' own. It takes its orders from the environment, which the
// client hands its children unchanged:
//   ORVANTA_TEST_GETMAC_LISTING  a file whose bytes it writes to standard
//                                output as they are (any code page)
//   ORVANTA_TEST_GETMAC_EXIT     its exit code (default 0)
//   ORVANTA_TEST_GETMAC_HANG     "1": it never ends, after writing
//   ORVANTA_TEST_GETMAC_RECORD   a file it appends one line to: its process
//                                id and its arguments
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring variable(const wchar_t* name) {
    const DWORD length = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) {
        return {};
    }
    std::wstring value(length, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), length));
    return value;
}

void record(int argc, wchar_t** argv) {
    const std::wstring path = variable(L"ORVANTA_TEST_GETMAC_RECORD");
    if (path.empty()) {
        return;
    }
    FILE* file = _wfopen(path.c_str(), L"ab");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "%lu", ::GetCurrentProcessId());
    for (int i = 1; i < argc; ++i) {
        std::fprintf(file, " %ls", argv[i]);
    }
    std::fprintf(file, "\n");
    std::fclose(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    record(argc, argv);
    _setmode(_fileno(stdout), _O_BINARY);
    const std::wstring listing = variable(L"ORVANTA_TEST_GETMAC_LISTING");
    if (!listing.empty()) {
        FILE* file = _wfopen(listing.c_str(), L"rb");
        if (file == nullptr) {
            std::fprintf(stderr, "standin getmac: cannot read %ls\n", listing.c_str());
            return 2;
        }
        std::vector<char> buffer(4096);
        size_t read = 0;
        while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            std::fwrite(buffer.data(), 1, read, stdout);
        }
        std::fclose(file);
    }
    std::fflush(stdout);
    if (variable(L"ORVANTA_TEST_GETMAC_HANG") == L"1") {
        for (;;) {
            ::Sleep(INFINITE);
        }
    }
    const std::wstring exitCode = variable(L"ORVANTA_TEST_GETMAC_EXIT");
    return exitCode.empty() ? 0 : std::wcstol(exitCode.c_str(), nullptr, 10);
}
