// orvanta.exe: gives the UI engine a top-level window and a message loop.
#include <windows.h>

#include <objbase.h>

#include <utility>

#include "command_line.h"
#include "console.h"
#include "engine_project.h"
#include "engine_window.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    using namespace orvanta::host;

    SetUpConsole(SystemConsole());

    // The web view needs a single-threaded apartment on the UI thread. The
    // exit path after a failed window creation leaves COM as it is: the
    // process ends at once.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    project.entryArguments = EntryArgumentsFromCommandLine();

    EngineWindow window(project);
    if (!window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720})) {
        return 1;
    }
    window.SetQuitWhenClosed(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    return 0;
}
