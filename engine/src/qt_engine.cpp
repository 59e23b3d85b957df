#include "qt_engine.h"

#include <QtGui/private/qfontdatabase_p.h>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

namespace orvanta::engine {

namespace {

Q_LOGGING_CATEGORY(lcEngine, "orvanta.engine")

// The host's paths: UTF-16 on Windows, UTF-8 elsewhere.
[[maybe_unused]] QString pathText(const char* path) {
    return QString::fromUtf8(path);
}
[[maybe_unused]] QString pathText(const wchar_t* path) {
    return QString::fromWCharArray(path);
}

QString absoluteUnder(const QDir& folder, const OrvantaPathChar* path) {
    if (path == nullptr || *path == 0) {
        return {};
    }
    return QDir::cleanPath(folder.absoluteFilePath(pathText(path)));
}

}  // namespace

ResolvedProject ResolvedProject::fromProject(const OrvantaEngineProject& project,
                                             const QDir& executableFolder) {
    ResolvedProject resolved;
    resolved.assetsFolder = absoluteUnder(executableFolder, project.assets_path);
    resolved.icuDataPath = absoluteUnder(executableFolder, project.icu_data_path);
    resolved.appLibraryPath = absoluteUnder(executableFolder, project.app_library_path);
    resolved.entryPoint = project.entry_point ? QString::fromUtf8(project.entry_point) : QString();
    if (project.entry_arguments != nullptr) {
        for (int i = 0; i < project.entry_argument_count; ++i) {
            const char* argument = project.entry_arguments[i];
            resolved.entryArguments.append(argument ? QString::fromUtf8(argument) : QString());
        }
    }
    return resolved;
}

QtEngine::QtEngine(ResolvedProject project) : project_(std::move(project)) {}

QtEngine::~QtEngine() {
    if (current_ == this) {
        current_ = nullptr;
    }
    // The root component goes before the services that its screens use,
    // and the view before the native window that holds it.
    view_.reset();
    nativeHost_.reset();
}

bool QtEngine::start(QSize physicalSize) {
    // The application ignores its arguments, and nothing of the command line
    // reaches its browser; an option given there is named, so that whoever
    // gave it (a browser switch, say) learns that it went unheeded.
    for (const QString& argument : project_.entryArguments) {
        if (argument.startsWith(u'-')) {
            qCWarning(lcEngine).noquote()
                << QStringLiteral(
                       "the command line's %1 is ignored: orvanta takes no options, and its browser "
                       "takes no switches from the command line")
                       .arg(argument);
        }
    }
    view_ = std::make_unique<QQuickView>();
    view_->setTitle(QStringLiteral("orvanta"));
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->setColor(Qt::black);
    const qreal ratio = view_->screen() ? view_->screen()->devicePixelRatio() : 1.0;
    view_->resize(QSize(qRound(physicalSize.width() / ratio), qRound(physicalSize.height() / ratio)));
    current_ = this;
    if (const std::optional<QString> problem = whyProjectCannotRun(project_)) {
        qCCritical(lcEngine).noquote() << *problem;
        return false;
    }
    nativeHost_ = NativeViewHost::create(*view_, physicalSize);
    started_ = loadAndRunApplication();
    return started_;
}

bool QtEngine::loadAndRunApplication() {
    // The application library stays loaded for the process's life: the types
    // it registers with QML must outlive every engine that used them.
    QLibrary library(project_.appLibraryPath);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (project_.appLibraryPath.isEmpty() || !QFileInfo(project_.appLibraryPath).isFile() ||
        !library.load()) {
        return false;
    }
    const QByteArray entryName = project_.entryPoint.isEmpty() ? QByteArray(ORVANTA_APP_DEFAULT_ENTRY_SYMBOL)
                                                               : project_.entryPoint.toUtf8();
    using EntryRoutine = void (*)();
    const auto entry = reinterpret_cast<EntryRoutine>(library.resolve(entryName.constData()));
    if (entry == nullptr) {
        return false;
    }
    entry();
    return rootSet_;
}

QQmlEngine& QtEngine::qmlEngine() {
    return *view_->engine();
}

bool QtEngine::runApp(const QUrl& rootComponent) {
    view_->setSource(rootComponent);
    if (view_->status() != QQuickView::Ready || view_->rootObject() == nullptr) {
        for (const QQmlError& error : view_->errors()) {
            qCCritical(lcEngine).noquote() << error.toString();
        }
        return false;
    }
    rootSet_ = true;
    return true;
}

void* QtEngine::pluginService(const QString& pluginName) const {
    const auto found = services_.find(pluginName);
    return found == services_.end() ? nullptr : found->second;
}

void QtEngine::setNextFrameCallback(OrvantaNextFrameCallback callback, void* userData) {
    if (!view_ || callback == nullptr) {
        return;
    }
    // frameSwapped comes from the render thread; the callback runs on the UI
    // thread, once, however many frames were queued meanwhile.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto fired = std::make_shared<bool>(false);
    *connection = QObject::connect(
        view_.get(), &QQuickWindow::frameSwapped, view_.get(),
        [this, connection, fired, callback, userData] {
            if (*fired) {
                return;
            }
            *fired = true;
            QObject::disconnect(*connection);
            if (nativeHost_) {
                nativeHost_->frameDrawn();
            }
            callback(userData);
        },
        Qt::QueuedConnection);
}

void QtEngine::forceRedraw() {
    if (!view_) {
        return;
    }
    view_->update();
    // A host shows its window only once we have drawn: a view that is ready
    // but not yet on screen draws its first frame anyway.
    if (nativeHost_ && view_->isVisible() && !view_->isExposed()) {
        nativeHost_->exposeWhileHidden();
    }
}

void QtEngine::reloadSystemFonts() {
    QFontDatabasePrivate::instance()->invalidate();
}

PluginRegistrar* QtEngine::registrar(const QString& pluginName) {
    auto& slot = registrars_[pluginName];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(PluginRegistrar{this, pluginName});
    }
    return slot.get();
}

void QtEngine::publishService(const QString& pluginName, void* service) {
    services_[pluginName] = service;
}

Binding* Binding::instance() {
    return QtEngine::current();
}

}  // namespace orvanta::engine
