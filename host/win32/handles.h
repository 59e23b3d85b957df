// Owning wrappers for the system handles the host holds, so that no early
// return can leak one.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace orvanta::host {

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// Memory of T values that the system allocated with LocalAlloc for the caller.
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;

struct FreeLibraryDeleter {
    void operator()(HMODULE module) const noexcept { ::FreeLibrary(module); }
};

using LoadedLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeLibraryDeleter>;

}  // namespace orvanta::host
