#pragma once

#include "Platform/Kit/Appearance.h"
#include "Platform/Kit/KitExport.h"

#include <QDBusConnection>

#include <optional>
#include <string>

namespace Kit {

// The appearance of the desktop's panel, where the desktop makes its colour known: GNOME Shell's, Cinnamon's,
// Unity's and Budgie's panels are dark whatever the colour scheme; Xfce's panel is dark when its settings say
// so ("dark-mode" of the "xfce4-panel" channel). Elsewhere nothing: the panel follows the colour scheme, as
// the application's own appearance does.
class AERLO_KIT_EXPORT PanelAppearance {
public:
    // The desktop named by XDG_CURRENT_DESKTOP, Xfce's settings read over `connection`.
    static std::optional<Appearance> ofDesktop(const QDBusConnection& connection = QDBusConnection::sessionBus());
    static std::optional<Appearance> ofDesktop(const std::string& desktops, const QDBusConnection& connection);
};

} // namespace Kit
