// What the Windows engine checks of the data folder before it runs anything
// of the application library: its data file, and that the library belongs to
// this very build (a library of another build would run against an engine it
// was not made for; its static initialisers already run when it is loaded).
#include <windows.h>

#include <QFile>
#include <QFileInfo>

#include "../native_view_host.h"
#include "../qt_engine.h"
#include "orvanta/engine_binding.h"

namespace orvanta::engine {

namespace {

class DataFileModule {
public:
    explicit DataFileModule(const QString& path)
        : module_(::LoadLibraryExW(reinterpret_cast<LPCWSTR>(path.utf16()), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~DataFileModule() {
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }
    DataFileModule(const DataFileModule&) = delete;
    DataFileModule& operator=(const DataFileModule&) = delete;

    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

// The build the library says it belongs to; nothing when it says none.
std::optional<QByteArray> buildOfLibrary(HMODULE library) {
    HRSRC found =
        ::FindResourceW(library, ORVANTA_APP_BUILD_RESOURCE_W, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (found == nullptr) {
        return std::nullopt;
    }
    const HGLOBAL loaded = ::LoadResource(library, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return std::nullopt;
    }
    QByteArray text(static_cast<const char*>(bytes),
                    static_cast<qsizetype>(::SizeofResource(library, found)));
    // The resource compiler may pad it.
    while (text.endsWith('\0')) {
        text.chop(1);
    }
    return text;
}

std::optional<QString> whyDataFileIsWrong(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("The engine's data file %1 is missing or cannot be read: reinstall the client.")
            .arg(QDir::toNativeSeparators(path));
    }
    const QByteArray marker(ORVANTA_ENGINE_DATA_MARKER);
    if (file.read(marker.size()) != marker) {
        return QStringLiteral("The engine's data file %1 is not this engine's: reinstall the client.")
            .arg(QDir::toNativeSeparators(path));
    }
    return std::nullopt;
}

std::optional<QString> whyLibraryIsWrong(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) {
        return QStringLiteral("The application library %1 is missing: reinstall the client.").arg(shown);
    }
    const DataFileModule library(path);
    if (library.get() == nullptr) {
        return QStringLiteral("The application library %1 is not a Windows library: reinstall the client.")
            .arg(shown);
    }
    const std::optional<QByteArray> build = buildOfLibrary(library.get());
    if (!build) {
        return QStringLiteral(
                   "The application library %1 is not from this build of the client (it names no build; "
                   "this engine is build %2): reinstall the client.")
            .arg(shown, QLatin1String(ORVANTA_BUILD_ID));
    }
    if (*build != ORVANTA_BUILD_ID) {
        return QStringLiteral(
                   "The application library %1 is from another build of the client (build %2; this engine is "
                   "build %3): reinstall the client.")
            .arg(shown, QString::fromUtf8(*build), QLatin1String(ORVANTA_BUILD_ID));
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> whyProjectCannotRun(const ResolvedProject& project) {
    if (auto problem = whyDataFileIsWrong(project.icuDataPath)) {
        return problem;
    }
    return whyLibraryIsWrong(project.appLibraryPath);
}

}  // namespace orvanta::engine
