// A stand-in for the UI engine: it implements the engine's C interface for
// the host tests, records every call and does what the test tells it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <map>
#include <string>

#include "orvanta/engine_api_win32.h"
#include "standin_control.h"

// Holds at most one waiting frame callback; null means that none is waiting.
struct OrvantaEngine_ {
    OrvantaNextFrameCallback nextFrame = nullptr;
    void* nextFrameData = nullptr;
};

struct OrvantaView_ {
    HWND window = nullptr;
};

// Engine and view live inside the controller, so the references handed out for them end with it
// and need no release of their own.
struct OrvantaViewController_ {
    OrvantaEngine_ engine;
    OrvantaView_ view;
    bool hasView = false;
};

struct OrvantaPluginRegistrar_ {
    std::string name;
};

namespace {

// The default values are the state after a reset. An answer in `handled` goes before `handleAll`.
struct Orders {
    UINT dpi = 96;
    bool failController = false;
    std::map<UINT, LRESULT> handled;
    bool handleAll = false;
    LRESULT handleAllResult = 0;
};

// A deque adds lines without moving the strings it already holds; clearing it ends every pointer
// StandInRecordAt has given out.
std::deque<std::string> records;
Orders orders;
// The controller created last. It does not own the object, which the host releases through
// OrvantaViewControllerDestroy.
OrvantaViewController_* liveController = nullptr;
OrvantaPluginRegistrar_ registrar;

// Treats an unset variable like an empty one, so callers need no null check.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Keeps the line in memory for tests in the same process and, if a log is named, appends it there
// too. Opening and closing the file for each line means earlier lines are already written if the
// process is killed. A log that cannot be opened is skipped silently.
void Record(const std::string& line) {
    records.push_back(line);
    const std::string logPath = Environment("ORVANTA_STANDIN_LOG");
    if (!logPath.empty()) {
        if (FILE* log = std::fopen(logPath.c_str(), "ab")) {
            std::fprintf(log, "%s\n", line.c_str());
            std::fclose(log);
        }
    }
}

std::string Hex(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

// Hex keeps spaces inside an argument from breaking the space-separated record: "a b" becomes
// 612062. Without the unsigned cast, byte C3 would be widened to ffffffc3 and cut to "ff".
std::string HexBytes(const char* text) {
    std::string hex;
    for (const char* c = text; *c != '\0'; ++c) {
        char byte[3];
        std::snprintf(byte, sizeof(byte), "%02x", static_cast<unsigned char>(*c));
        hex += byte;
    }
    return hex;
}

// Paths are recorded as they came, without resolving them.
std::string Narrow(const wchar_t* text) {
    if (text == nullptr) {
        return "(null)";
    }
    // With -1 as the length the size includes the terminator: "data" gives 5, so the string gets 4
    // characters. A failed conversion gives 0 and ends as an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// Finds the module that contains this very function, so the window class belongs to the DLL and
// not to the program that loaded it. The reference count is left alone, so nothing has to be
// freed.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

constexpr wchar_t kViewClass[] = L"OrvantaStandInView";
constexpr UINT_PTR kRunTimer = 1;

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return ::DefWindowProcW(window, message, wparam, lparam);
}

HWND CreateViewWindow(int width, int height) {
    // Runs on the first call only, since registering the same class again would fail. The first
    // outcome is kept for the life of the module.
    static const bool registered = [] {
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = &ViewProcedure;
        viewClass.hInstance = ThisModule();
        viewClass.lpszClassName = kViewClass;
        return ::RegisterClassW(&viewClass) != 0;
    }();
    if (!registered) {
        return nullptr;
    }
    // Like a real engine's view: a child waiting for the host to adopt it.
    return ::CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                             nullptr, ThisModule(), nullptr);
}

// Takes the callback out of its slot before running it. Each registration thus runs once, and a
// callback that registers the next frame does not have its new entry wiped. The controller is not
// touched after the call.
bool DrawFrame() {
    if (liveController == nullptr || liveController->engine.nextFrame == nullptr) {
        return false;
    }
    const OrvantaNextFrameCallback callback = liveController->engine.nextFrame;
    void* const data = liveController->engine.nextFrameData;
    liveController->engine.nextFrame = nullptr;
    liveController->engine.nextFrameData = nullptr;
    callback(data);
    return true;
}

// Out of process: the first frame comes from the host's message loop, then
// the user closes the window.
void CALLBACK RunStep(HWND view, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(view, timer);
    // The timer was stopped first, so this step runs once. The host has adopted the view by the
    // time its message loop runs, so the root is the host's window.
    const HWND topLevel = ::GetAncestor(view, GA_ROOT);
    Record("BeforeFrame visible=" + std::to_string(::IsWindowVisible(topLevel) ? 1 : 0));
    DrawFrame();
    Record("AfterFrame visible=" + std::to_string(::IsWindowVisible(topLevel) ? 1 : 0));
    ::PostMessageW(topLevel, WM_CLOSE, 0, 0);
}

// Called from both functions that can be the first to need the orders. Only the first call reads
// the environment, so orders changed later by a test or a reset are not overwritten.
void ReadOrdersFromEnvironment() {
    static bool read = false;
    if (read) {
        return;
    }
    read = true;
    if (Environment("ORVANTA_STANDIN_FAIL") == "1") {
        orders.failController = true;
    }
    const std::string dpi = Environment("ORVANTA_STANDIN_DPI");
    if (!dpi.empty()) {
        orders.dpi = static_cast<UINT>(std::strtoul(dpi.c_str(), nullptr, 10));
    }
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

}  // namespace

extern "C" {

OrvantaViewControllerRef OrvantaViewControllerCreate(int width, int height,
                                                     const OrvantaEngineProject* project) {
    ReadOrdersFromEnvironment();
    std::string line = "ViewControllerCreate width=" + std::to_string(width) +
                       " height=" + std::to_string(height) + " size=" + std::to_string(project->struct_size) +
                       " assets=" + Narrow(project->assets_path) + " icu=" + Narrow(project->icu_data_path) +
                       " app=" + Narrow(project->app_library_path) +
                       " entry=" + (project->entry_point == nullptr ? "(null)" : project->entry_point) +
                       " argc=" + std::to_string(project->entry_argument_count) +
                       " argv=" + (project->entry_arguments == nullptr ? "null" : "set");
    // With a count of 0 the list is never touched, so it may be null then.
    for (int index = 0; index < project->entry_argument_count; ++index) {
        line += " arg" + std::to_string(index) + "=" + HexBytes(project->entry_arguments[index]);
    }
    Record(line);

    auto* controller = new OrvantaViewController_();
    // The failing case still returns a controller, just without a view, so the host has something
    // to release. The message is flushed at once so that it reaches the pipe.
    if (orders.failController) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
    } else {
        controller->view.window = CreateViewWindow(width, height);
        controller->hasView = controller->view.window != nullptr;
        // The timer belongs to the view window and fires only when a message loop runs, which
        // places the first frame after start-up.
        if (controller->hasView && Environment("ORVANTA_STANDIN_RUN") == "frame-then-close") {
            ::SetTimer(controller->view.window, kRunTimer, 50, &RunStep);
        }
    }
    liveController = controller;
    return controller;
}

void OrvantaViewControllerDestroy(OrvantaViewControllerRef controller) {
    MSG quit;
    // Looks without removing: a quit message already in the queue stays there for the host's own
    // loop.
    const bool quitPending = ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
    Record(std::string("ViewControllerDestroy quitPending=") + (quitPending ? "1" : "0"));
    if (controller == nullptr) {
        return;
    }
    if (controller->view.window != nullptr) {
        ::DestroyWindow(controller->view.window);
    }
    // A controller created in the meantime stays the live one when an older one is destroyed.
    if (liveController == controller) {
        liveController = nullptr;
    }
    delete controller;
}

OrvantaEngineRef OrvantaViewControllerGetEngine(OrvantaViewControllerRef controller) {
    Record("ViewControllerGetEngine");
    return &controller->engine;
}

OrvantaViewRef OrvantaViewControllerGetView(OrvantaViewControllerRef controller) {
    Record("ViewControllerGetView");
    return controller->hasView ? &controller->view : nullptr;
}

void OrvantaViewControllerForceRedraw(OrvantaViewControllerRef) {
    Record("ViewControllerForceRedraw");
}

OrvantaNativeWindow OrvantaViewGetNativeWindow(OrvantaViewRef view) {
    Record("ViewGetNativeWindow");
    return view->window;
}

bool OrvantaEngineSetNextFrameCallback(OrvantaEngineRef engine, OrvantaNextFrameCallback callback,
                                       void* user_data) {
    Record("EngineSetNextFrameCallback data=" + Hex(user_data));
    // A second registration before the frame replaces the first; callbacks are not queued.
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
    return true;
}

void OrvantaEngineReloadSystemFonts(OrvantaEngineRef) {
    Record("EngineReloadSystemFonts");
}

OrvantaPluginRegistrarRef OrvantaEngineGetPluginRegistrar(OrvantaEngineRef, const char* plugin_name) {
    // One registrar serves every plug-in name, so a later request renames it and returns the same
    // address.
    registrar.name = plugin_name;
    Record("EngineGetPluginRegistrar name=" + registrar.name + " registrar=" + Hex(&registrar));
    return &registrar;
}

void OrvantaEngineResyncOutputStreams(void) {
    Record("EngineResyncOutputStreams");
}

bool OrvantaViewControllerHandleTopLevelWindowProc(OrvantaViewControllerRef, HWND window, UINT message,
                                                   WPARAM, LPARAM, LRESULT* result) {
    char line[96];
    std::snprintf(line, sizeof(line), "HandleTopLevelWindowProc window=%p message=0x%04x",
                  static_cast<void*>(window), message);
    Record(line);
    // Recorded but never claimed, and tested before the orders, so that neither a single answer
    // nor "every message" can keep destruction from the host.
    if (message == WM_DESTROY) {
        return false;
    }
    // An answer for this one message wins over the general one. `result` is written only when the
    // function returns true.
    if (const auto answer = orders.handled.find(message); answer != orders.handled.end()) {
        *result = answer->second;
        return true;
    }
    if (orders.handleAll) {
        *result = orders.handleAllResult;
        return true;
    }
    return false;
}

UINT OrvantaGetDpiForMonitor(HMONITOR monitor) {
    ReadOrdersFromEnvironment();
    // The host must ask before its window exists: count this thread's windows.
    int windows = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&windows));
    // The window count goes into the record, where a value above 0 shows that this thread already
    // had a window.
    Record("GetDpiForMonitor monitor=" + Hex(monitor) + " threadWindows=" + std::to_string(windows));
    return orders.dpi;
}

// Leaves the live controller and its waiting callback alone, so a test can reset in the middle and
// still draw a frame or fetch the view.
void StandInReset(void) {
    records.clear();
    orders = Orders{};
}

void StandInSetMonitorDpi(UINT dpi) {
    orders.dpi = dpi;
}

void StandInSetFailController(bool fail) {
    orders.failController = fail;
}

void StandInHandleMessage(UINT message, LRESULT result) {
    // 0 is WM_NULL, which no test needs to answer by itself, so it can stand for all messages.
    if (message == 0) {
        orders.handleAll = true;
        orders.handleAllResult = result;
    } else {
        orders.handled[message] = result;
    }
}

bool StandInDrawFrame(void) {
    return DrawFrame();
}

HWND StandInViewWindow(void) {
    // Also null while a controller lives whose view was refused.
    return liveController != nullptr ? liveController->view.window : nullptr;
}

size_t StandInRecordCount(void) {
    return records.size();
}

const char* StandInRecordAt(size_t index) {
    // An index past the end gives null instead of reading outside the list.
    return index < records.size() ? records[index].c_str() : nullptr;
}

// Plug-in lines go into the same list as the engine's, which is what lets a test compare their
// order.
void StandInRecord(const char* line) {
    Record(line);
}

}  // extern "C"
