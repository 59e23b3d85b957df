#include "dashboard/dashboard_types.h"

#include "controls/accessible_extras.h"

// The build generates it with the module (qt_add_qml_module).
void qml_register_types_Orvanta_Dashboard();

namespace orvanta::app {

void registerDashboardTypes() {
    registerControls();
    static const bool registered = [] {
        qml_register_types_Orvanta_Dashboard();
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace orvanta::app
