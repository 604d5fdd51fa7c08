#pragma once

#include "Platform/Kit/Appearance.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDBusServiceWatcher;
class QDBusVariant;

namespace Kit {

// The appearance of the desktop's panel, where the desktop makes its colour known: GNOME Shell's, Cinnamon's,
// Unity's and Budgie's panels are dark whatever the colour scheme; Xfce's panel is dark when its settings say
// so ("dark-mode" of the "xfce4-panel" channel). Elsewhere nothing: the panel follows the colour scheme, as
// the application's own appearance does.
//
// An instance follows it while it lives: Xfce's setting as its settings service says it changes (or is
// written for the first time), and when that service starts. Main thread only.
class PanelAppearance final : public QObject {
    Q_OBJECT

public:
    // The desktop named by XDG_CURRENT_DESKTOP, Xfce's settings read over `connection`.
    static std::optional<Appearance> ofDesktop(const QDBusConnection& connection = QDBusConnection::sessionBus());
    static std::optional<Appearance> ofDesktop(const std::string& desktops, const QDBusConnection& connection);

    // Follows the panel of the desktop XDG_CURRENT_DESKTOP names, over `connection`; `changed` hears each change.
    PanelAppearance(QDBusConnection connection, std::function<void()> changed);
    ~PanelAppearance() override;
    PanelAppearance(const PanelAppearance&) = delete;
    PanelAppearance& operator=(const PanelAppearance&) = delete;

    // As last read.
    std::optional<Appearance> appearance() const { return appearance_; }

private slots:
    // Xfconf's PropertyChanged (channel, property, value) and PropertyRemoved (channel, property).
    void propertyChanged(const QString& channel, const QString& property, const QDBusVariant& value);
    void propertyRemoved(const QString& channel, const QString& property);

private:
    void update();

    QDBusConnection connection_;
    std::string desktops_;
    std::function<void()> changed_;
    std::optional<Appearance> appearance_;
    std::unique_ptr<QDBusServiceWatcher> settings_;
};

} // namespace Kit
