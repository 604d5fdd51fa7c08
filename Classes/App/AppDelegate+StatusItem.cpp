/*
 * Builds the menu bar status item and refreshes it on every tick. setUpStatusItem makes the item
 * and its QVStatusBarView with the fan icon, click action and menu. It also installs
 * StatusItemForwarder as statusItem, so the control tick reaches the item through a weak delegate.
 * refreshStatusBar chooses between the fans-off and the speed layouts, pauses or resumes the
 * icon's turn by setting, then writes the texts and tooltip. Widths pass through handleLength,
 * which resizes both the item and its view.
 */
#include "Classes/App/AppDelegate.h"
#include "Classes/App/QVStatusBarView.h"
#include "Classes/App/StatusItemUpdating.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/Sensors/SMCManager.h"
#include "Classes/Sensors/SensorValueText.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Saturating.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Kit/Animation.h"
#include "Platform/Kit/Appearance.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/Menu.h"
#include "Platform/Kit/StatusBar.h"
#include "QVToolsKit/UI/ViewAnimations.h"

#include <cmath>

namespace Aerlo {

namespace {

using Foundation::Console;

bool setting(std::string_view key) { return Foundation::UserDefaults::standard().boolValue(key); }

// Unit index 0 means Celsius; any other value means Fahrenheit.
bool showsFahrenheit() { return Foundation::UserDefaults::standard().integer(SettingsKey::temperatureUnitIndex) != 0; }

bool speedUnknown(int fan, int speed) { return SMCManager::shared().isFanSpeedUnknown(fan, speed); }

// A fan's speed, the placeholder in place of the number while its speed is unknown.
std::string speedText(int fan, int speed)
{
    // A known speed of 1200 gives "1200 rpm"; an unknown one gives the placeholder followed by "
    // rpm".
    return (speedUnknown(fan, speed) ? std::string(SensorValueText::placeholder) : std::to_string(speed)) + " rpm";
}

// A text is drawn again only when it changed: the tick sets the same texts most seconds.
void setText(StatusBarText& text, std::string value)
{
    if (text.stringValue == value)
        return;
    text.stringValue = std::move(value);
    text.setNeedsDisplay();
}

// The control tick's view of the status item, backed by the delegate's item and view.
class StatusItemForwarder final : public StatusItemUpdating {
public:
    // Holds the delegate weakly, so after it is gone every call does nothing.
    explicit StatusItemForwarder(std::weak_ptr<AppDelegate> delegate) : delegate_(std::move(delegate)) {}

    void updateStatusBar(int leftSpeed, int rightSpeed) override
    {
        if (auto delegate = delegate_.lock())
            delegate->refreshStatusBar(leftSpeed, rightSpeed);
    }
    void hideFanSpeedTexts() override
    {
        if (QVStatusBarView* view = statusBarView()) {
            view->leftFanSpeedText->setHidden(true);
            view->rightFanSpeedText->setHidden(true);
            view->arrange(false);
        }
    }
    void setStatusItemWidth(double width) override
    {
        if (auto delegate = delegate_.lock())
            delegate->setStatusItemWidth(width);
    }
    void showTemperatureText(const std::string& text, bool oneFanLayout) override
    {
        if (QVStatusBarView* view = statusBarView()) {
            view->temperatureText->setHidden(false);
            // The one-fan layout is redone before the text changes.
            if (oneFanLayout)
                view->layout();
            setText(*view->temperatureText, text);
        }
    }
    void hideTemperatureText() override
    {
        if (QVStatusBarView* view = statusBarView())
            view->temperatureText->setHidden(true);
    }
    void setToolTip(const std::string& text) override
    {
        auto delegate = delegate_.lock();
        // The tooltip is set only while the item exists.
        if (delegate && delegate->statusBarItem)
            delegate->statusBarItem->button()->setToolTip(text);
    }

private:
    QVStatusBarView* statusBarView() const
    {
        auto delegate = delegate_.lock();
        return delegate ? delegate->statusBarView.get() : nullptr;
    }

    std::weak_ptr<AppDelegate> delegate_;
};

} // namespace

void AppDelegate::setUpStatusItem()
{
    // The item starts 60 wide; the width changes later through setStatusItemWidth.
    statusBarItem = Kit::StatusBar::system().statusItem(Kit::StatusItem::variableLength);
    statusBarItem->setLength(60);
    statusBarItem->setVisible(true);
    statusBarView = std::make_shared<QVStatusBarView>(Kit::Rect {0, 0, 100, 22});

    // Chosen once; later appearance changes keep it.
    const auto match = Kit::Appearance::effectiveApplication().bestMatch(
        {std::string(Kit::Appearance::darkAquaName), std::string(Kit::Appearance::aquaName)});
    Kit::Image image = Kit::Image::named(match == Kit::Appearance::darkAquaName ? "fan_black.fill" : "fan_white.fill");
    image.setSize({20, 20});
    image.setTemplate(true);
    statusBarView->icon->setImage(image);
    // The view uses the same cached handler that the delegate does.
    statusBarView->lengthHandler = handleLength();

    Kit::StatusBarButton* button = statusBarItem->button();
    button->addSubview(statusBarView);
    button->setTarget(this);
    button->setAction(Kit::Control::Action([weak = weak_from_this()](Kit::Control&) {
        if (auto delegate = weak.lock())
            delegate->statusBarItemClicked();
    }));
    statusBarItem->setHostMenu(makeHostMenu());
    statusItem = std::make_shared<StatusItemForwarder>(weak_from_this());
}

std::shared_ptr<Kit::Menu> AppDelegate::makeHostMenu()
{
    auto menu = std::make_shared<Kit::Menu>();
    // Makes the controller if it is missing, then shows the panel.
    menu->addItem(LocalizationTable::text("statusBar.title.open"), {[weak = weak_from_this()](Kit::MenuItem&) {
                      if (auto delegate = weak.lock()) {
                          delegate->makeFanSpeedWindowController();
                          delegate->showFanSpeedWindow();
                      }
                  }});
    menu->addItem(Kit::MenuItem::separatorItem());
    menu->addItem(LocalizationTable::text("statusBar.title.setting"), {[weak = weak_from_this()](Kit::MenuItem&) {
                      if (auto delegate = weak.lock())
                          delegate->didPressedSetting();
                  }});
    // The fans go automatic as the program ends.
    menu->addItem(LocalizationTable::text("statusBar.title.quit"),
                  {[](Kit::MenuItem&) { Kit::Application::shared().terminate(); }});
    return menu;
}

void AppDelegate::updateStatusItemVisibility()
{
    Console::print("更新状态栏图标。。。。");
    const bool hidden = setting(SettingsKey::isHiddenStatusBar);
    Console::print(hidden ? "----隐藏菜单栏图标------" : "----显示菜单栏图标------");
    if (statusBarItem)
        statusBarItem->setVisible(!hidden);
}

void AppDelegate::handleUpdateTemperatureUnit(const Foundation::Notification& notification)
{
    // Notifications with any other name are ignored.
    if (notification.name != NotificationName::updateTemperatureUnit)
        return;
    // The tick runs straight away, so the new sign shows without waiting for the next one.
    temperatureUnit = showsFahrenheit() ? "℉" : "℃";
    updateFanSpeedAndTemperature();
}

const std::function<void(double)>& AppDelegate::handleLength()
{
    // Built once and kept in the member, so the returned reference stays valid and every caller
    // gets the same function.
    if (!handleLength_) {
        handleLength_ = [weak = weak_from_this()](double width) {
            if (auto delegate = weak.lock())
                delegate->setStatusItemWidth(width);
        };
    }
    return handleLength_;
}

void AppDelegate::setStatusItemWidth(double width)
{
    if (statusBarItem)
        statusBarItem->setLength(width);
    if (!statusBarView)
        return;
    const Kit::Rect frame = statusBarView->frame();
    // Only the width changes; the origin and height stay.
    statusBarView->setFrame({frame.origin, {width, frame.height()}});
    statusBarView->setNeedsLayout(true);
}

void AppDelegate::refreshStatusBar(int leftSpeed, int rightSpeed)
{
    if (!statusBarView)
        return;
    QVStatusBarView& view = *statusBarView;
    // A fan whose speed is unknown is not known to stand.
    const bool fansStopped =
        leftSpeed < 1 && rightSpeed < 1 && !speedUnknown(0, leftSpeed) && !speedUnknown(1, rightSpeed);
    // With animation off, the speed layout and width are still set, but the icon never turns.
    if (!setting(SettingsKey::isEnableStatusBarIconAnimation)) {
        // The icon stops at its angle: nothing here may start a new turn.
        QVToolsKit::pauseAnimation(*view.icon);
        if (fansStopped) {
            showFansOff();
        } else {
            updateStatusItemWidth();
            view.leftFanSpeedText->setHidden(false);
            view.rightFanSpeedText->setHidden(false);
            view.arrange(true);
        }
    } else {
        // Resuming a turn that runs would move its time base and make it jump.
        if (view.icon->layer().speed() == 0)
            QVToolsKit::resumeAnimation(*view.icon);
        if (fansStopped)
            showFansOff();
        else
            showFanSpeeds(leftSpeed, rightSpeed);
    }
    updateStatusBarTexts(leftSpeed, rightSpeed);
}

void AppDelegate::showFanSpeeds(int leftSpeed, int rightSpeed)
{
    QVStatusBarView& view = *statusBarView;
    view.leftFanSpeedText->setHidden(false);
    view.rightFanSpeedText->setHidden(false);
    view.arrange(true);
    updateStatusItemWidth();
    const int fastest = std::max(leftSpeed, rightSpeed);
    // Faster fans turn the icon faster: a fastest speed of 1500 gives 2.0, 2500 gives 1.0 and 3500
    // gives 0.8.
    const double period = fastest < 2000 ? 2.0 : fastest < 3000 ? 1.0 : 0.8;
    if (leftSpeed > 0 || rightSpeed > 0)
        rotateIcon(period);
}

void AppDelegate::rotateIcon(double period) { QVToolsKit::rotateUnlessRunning(*statusBarView->icon, period); }

void AppDelegate::showFansOff()
{
    QVStatusBarView& view = *statusBarView;
    // Two fans hide both texts. One fan hides only the right text, while the left shows "Fans
    // Off". Any other count only pauses the icon.
    if (fanCount == 2) {
        view.leftFanSpeedText->setHidden(true);
        view.rightFanSpeedText->setHidden(true);
        view.arrange(false);
    } else if (fanCount == 1) {
        view.rightFanSpeedText->setHidden(true);
    }
    QVToolsKit::pauseAnimation(*view.icon);
    // With the CPU shown the width is 60; otherwise two fans give 30 and any other count gives 60.
    const double width = setting(SettingsKey::isDisplayCPUStatusBar) ? 60 : fanCount == 2 ? 30 : 60;
    handleLength()(width);
}

void AppDelegate::updateStatusItemWidth()
{
    // One fan gives 65 either way; any other count gives 105 with the CPU shown and 70 without it.
    const double width = fanCount == 1 ? 65 : setting(SettingsKey::isDisplayCPUStatusBar) ? 105 : 70;
    handleLength()(width);
}

void AppDelegate::updateStatusBarTexts(int leftSpeed, int rightSpeed)
{
    QVStatusBarView& view = *statusBarView;
    const bool oneFan = fanCount == 1;
    if (!oneFan) {
        setText(*view.leftFanSpeedText, speedText(0, leftSpeed));
        setText(*view.rightFanSpeedText, speedText(1, rightSpeed));
    } else {
        // A stopped, known single fan reads "Fans Off" rather than a speed.
        setText(*view.leftFanSpeedText,
                leftSpeed < 1 && !speedUnknown(0, leftSpeed) ? "Fans Off" : speedText(0, leftSpeed));
        view.rightFanSpeedText->setHidden(true);
    }
    if (setting(SettingsKey::isDisplayCPUStatusBar)) {
        view.temperatureText->setHidden(false);
        // The one-fan layout is redone whenever the temperature is shown or hidden.
        if (oneFan)
            view.layout();
        updateTemperatureText();
    } else {
        view.temperatureText->setHidden(true);
        if (oneFan)
            view.layout();
    }
    // The speed frames follow their texts.
    view.setNeedsLayout(true);
    // The tooltip joins the left text, the right text except with one fan, and the temperature
    // when shown, such as "1200 rpm\n1300 rpm\n55℃".
    std::string toolTip = view.leftFanSpeedText->stringValue;
    if (!oneFan)
        toolTip += "\n" + view.rightFanSpeedText->stringValue;
    if (!view.temperatureText->isHidden())
        toolTip += "\n" + view.temperatureText->stringValue;
    // This needs statusBarItem, which setUpStatusItem sets together with statusBarView.
    statusBarItem->button()->setToolTip(toolTip);
}

void AppDelegate::updateTemperatureText()
{
    const bool fahrenheit = showsFahrenheit();
    // A sign set by the unit notification takes precedence; while it is empty, the sign comes from
    // the setting.
    const std::string sign = !temperatureUnit.empty() ? temperatureUnit : fahrenheit ? "℉" : "℃";
    setText(*statusBarView->temperatureText, temperatureNumber(CPUTemperature, fahrenheit) + sign);
}

std::string AppDelegate::temperatureNumber(double celsius, bool fahrenheit)
{
    // 50 Celsius gives 122 in Fahrenheit; a non-finite value gives the placeholder.
    const double value = fahrenheit ? celsius * 9 / 5 + 32 : celsius;
    return std::isfinite(value) ? std::to_string(Foundation::saturatedInt64(value))
                                : std::string(SensorValueText::placeholder);
}

} // namespace Aerlo
