/*
 * Registers the QML modules of all the application's screens and controls through one call.
 */
#include "shell/app_types.h"

#include <QtGlobal>

#include "controls/accessible_extras.h"
#include "dashboard/dashboard_types.h"

// The build generates them with the modules (qt_add_qml_module).
void qml_register_types_Orvanta_Login();
void qml_register_types_Orvanta_Shell();

namespace orvanta::app {

void registerAppTypes() {
    registerControls();
    registerDashboardTypes();
    // The initialiser runs on the first call only, so repeated calls register these two modules
    // once.
    static const bool registered = [] {
        qml_register_types_Orvanta_Login();
        qml_register_types_Orvanta_Shell();
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace orvanta::app
