// The folder of the running test program, where orvanta.exe and the
// stand-in DLLs are built too.
#pragma once

#include <windows.h>

#include <string>

namespace orvanta::test {

inline std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path, length);
    return program.substr(0, program.find_last_of(L'\\'));
}

}  // namespace orvanta::test
