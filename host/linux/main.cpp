// orvanta: gives the UI engine a top-level window and runs the event loop.
#include "engine_project.h"
#include "engine_window.h"
#include "orvanta/engine_api_linux.h"

int main(int argc, char** argv) {
    using namespace orvanta::host;
    EngineProject project("data");
    project.entryArguments = EntryArgumentsFromCommandLine(argc, argv);

    OrvantaEnginePrepareProcess();
    int exitCode = 1;
    {
        EngineWindow window(project);
        if (window.CreateNativeWindow(QStringLiteral("orvanta"), QPoint(10, 10), QSize(1280, 720))) {
            exitCode = OrvantaEngineRunEventLoop();
        }
    }
    return exitCode;
}
