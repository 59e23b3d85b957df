// Holds one hidden window open in the test prefix, so Wine's helper
// processes start once, outside any test, and stay until the run ends.
#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"orvanta test keep-alive", WS_POPUP, 0, 0, 1, 1,
                                          nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        return 1;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
    return 0;
}
