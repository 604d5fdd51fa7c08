#pragma once

#include "Classes/App/QVAlertManager.h"
#include "Classes/Configure/Global/CustomFanModeFlag.h"
#include "Classes/Configure/Global/FanIconRotationDuration.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/Configure/GlobalUI/Storyboard.h"
#include "Classes/Configure/SystemKit/QVSystemHardwareInfo.h"
#include "Classes/Configure/SystemKit/SystemKit.h"
#include "Classes/FanControl/FanRule.h"
#include "Classes/FanControl/QVFanRulesManager.h"
#include "Classes/FanControl/SMCHelper.h"
#include "Classes/Sensors/SMCManager.h"
#include "Classes/Views/QVSlider.h"
#include "Classes/Windows/FanControl/FanPanelController.h"
#include "Classes/Windows/FanControl/QVFanSpeedWindowController.h"
#include "Classes/Windows/FanControl/SingleFanController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Kit/AlertPresenter.h"
#include "Platform/Kit/Animation.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/Button.h"
#include "Platform/Kit/ImageView.h"
#include "Platform/Kit/Menu.h"
#include "Platform/Kit/ScriptedAlertPresenter.h"
#include "Platform/Kit/SegmentedControl.h"
#include "Platform/Kit/TextField.h"
#include "Platform/System/ActiveMachine.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/SystemProfiler.h"
#include "Platform/Vendors/MSACAnalytics.h"
#include "QVToolsKit/UI/ViewAnimations.h"
#include "tests/Support/ConsoleCapture.h"
#include "tests/Support/Kit/EventInjector.h"
#include "tests/Support/TestAccess.h"
#include "tests/Support/XPC/RecordingTransport.h"
#include "tests/Views/ViewsTest.h"

#include <any>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Aerlo::Testing {

// The form a mode call is recorded and expected in: modeMessage(0, 1) is "mode 0 1".
inline std::string modeMessage(int fan, int mode) { return "mode " + std::to_string(fan) + " " + std::to_string(mode); }

// speedMessage(1, 2999) is "speed 1 2999", with the fan and the speed written as plain decimals.
inline std::string speedMessage(int fan, long long speed)
{
    return "speed " + std::to_string(fan) + " " + std::to_string(speed);
}

// A fan panel on the manual clock: recording helper connections, scripted alerts, recorded analytics
// events, printed lines and posts; the fan values of a two-fan machine (0 to 5999 and 0 to 6000 rpm).
class FanPanelTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        SystemPlatform::SystemProfiler::installStandIn();
        // Selects the two-fan machine for the tests to read; SystemKit is reset after the machine
        // is chosen.
        SystemPlatform::ActiveMachine::select("mbp-m1pro-2fan");
        TestAccess::resetForTesting<SystemKit>();
        // Tests that want the chip hint alert set this to "m1" before loading.
        QVSystemHardwareInfo::chipKeyword = "m8";
        // Alerts go to the scripted presenter, which answers with queued AlertScripts and records
        // each alert it shows.
        Kit::AlertPresenter::replaceShared(alerts_);
        TestAccess::resetForTesting<QVAlertManager>();
        // Every new helper connection comes from this factory: a RecordingTransport under
        // SMCHelper's label, kept in connections_ so takeMessages and settleHelper reach all of
        // them.
        TestAccess::resetForTesting<SMCHelper>([this] {
            auto transport = std::make_shared<XPC::RecordingTransport>(std::string(SMCHelper::label));
            transport->setResponder([this](const XPC::Request& request) {
                // responder_ is read on each request, so a test can set it after a connection
                // exists. While it is empty, each request gets the default reply.
                return responder_ ? responder_(request) : XPC::RecordingTransport::Response::reply();
            });
            connections_.push_back(transport);
            return transport;
        });
        // Only event names are kept, in order, and takeEvents hands them out.
        Vendors::MSACAnalytics::setSink([this](const Vendors::MSACEvent& event) { events_.push_back(event.name); });
        Foundation::NotificationCenter& centre = Foundation::NotificationCenter::defaultCenter();
        // Each post of these four names is recorded as one line: the name, then " key=value" per
        // userInfo entry. Strings are written as they are and bools as true or false; any other
        // value type leaves just "key=". For example: "fansModeToggle fan=left mode=forced".
        for (std::string_view name : {NotificationName::syncFansControl, NotificationName::fansModeToggle,
                                      NotificationName::fanHelperState, NotificationName::openCustomFanSpeedPreference})
            observers_.push_back(centre.addObserver(name, nullptr, [this](const Foundation::Notification& n) {
                std::string line = n.name;
                for (const auto& [key, value] : n.userInfo) {
                    line += " " + key + "=";
                    if (const auto* text = std::any_cast<std::string>(&value))
                        line += *text;
                    else if (const auto* flag = std::any_cast<bool>(&value))
                        line += *flag ? "true" : "false";
                }
                posts_.push_back(line);
            }));
        // The quit handler only counts quits, so the test process keeps running.
        Kit::Application::shared().setQuitHandler([this] { ++quits_; });
        // Resets the process-wide fan state for each test: custom flag off, rotation duration 2.0,
        // two fans of 0–5999 and 0–6000 rpm, and both current speeds 0.
        customFanModeFlag = false;
        fanIconRotationDuration = 2.0;
        setFans(2, {0, 5999}, {0, 6000});
        leftFanSpeed = 0;
        rightFanSpeed = 0;
    }

    void TearDown() override
    {
        // The window controller is dropped first, before the services the panel was built with are
        // reset.
        windowController_.reset();
        TestAccess::resetForTesting<Kit::Application>();
        observers_.clear();
        Vendors::MSACAnalytics::setSink(nullptr);
        TestAccess::resetForTesting<SMCHelper>();
        Kit::AlertPresenter::replaceShared(nullptr);
        TestAccess::resetForTesting<QVAlertManager>();
        SystemPlatform::ActiveMachine::reset();
        TestAccess::resetForTesting<SystemKit>();
        customFanModeFlag = false;
        // Zero fans, so this test's fan count doesn't carry into another test.
        setFans(0, {0, 0}, {0, 0});
        ViewsTest::TearDown();
    }

    // A fan's lowest and highest rpm, as setFans stores them.
    struct Range {
        double min;
        double max;
    };
    // Static, because it writes process-wide globals; a panel loaded afterwards reads them, as its
    // limit fields show.
    static void setFans(double count, Range left, Range right)
    {
        fanCount = count;
        leftFanMinSpeed = left.min;
        leftFanMaxSpeed = left.max;
        rightFanMinSpeed = right.min;
        rightFanMaxSpeed = right.max;
    }

    // The helper counts as installed (its program file exists) or not.
    static void setHelperInstalled(bool installed)
    {
        // The path comes from the helper's label. true writes a one-line shell script after
        // creating its folders; false deletes the file, and deleting a missing file returns false
        // from std::filesystem::remove rather than throwing.
        const auto program = SystemPlatform::HelperPaths::installedProgram(SMCHelper::label);
        if (installed) {
            std::filesystem::create_directories(program.parent_path());
            std::ofstream(program) << "#!/bin/sh\n";
        } else {
            std::filesystem::remove(program);
        }
    }

    // The fan window with the panel, built by its scene as start-up builds it, shown.
    template <class Panel>
    Panel& loadPanel()
    {
        QVFanSpeedWindowController::registerScenes();
        // The single-fan panel comes from the "SingleFanWindowController" scene; any other Panel
        // type uses the "FanSpeedController" storyboard's default.
        windowController_ =
            std::is_same_v<Panel, SingleFanController>
                ? Storyboard::instantiateWindowController("FanSpeedController", "SingleFanWindowController")
                : Storyboard::instantiateWindowController("FanSpeedController");
        // The content controller is cast to the requested panel type; a mismatch is reported by
        // the EXPECT below.
        auto* panel = dynamic_cast<Panel*>(windowController_->contentViewController().get());
        EXPECT_NE(panel, nullptr);
        // Places the window at 400, 300 with the panel view's own width and height.
        windowController_->window()->setFrame(
            {400, 300, panel->view()->frame().width(), panel->view()->frame().height()}, true);
        windowController_->showWindow();
        // Runs the work that showing the window queued, so the panel's load work has happened
        // before the test continues.
        driver().runUntilIdle();
        return *panel;
    }
    // The same, with what loading sent, printed and tracked taken away.
    template <class Panel>
    Panel& loadPanelQuietly()
    {
        Panel& panel = loadPanel<Panel>();
        // Moves the message cursor past everything loading sent, and empties the events and
        // console the same way.
        takeMessages();
        takeEvents();
        console_.clear();
        return panel;
    }
    Kit::Window& panelWindow() { return *windowController_->window(); }

    // Fan messages since the last call, without the setSMCPath: lines.
    std::vector<std::string> takeMessages()
    {
        // Rebuilds every line from all connections on each call, in connection order; the cursor
        // then skips the lines earlier calls returned.
        std::vector<std::string> lines;
        for (const auto& connection : connections_)
            for (const auto& message : connection->messages()) {
                const std::string selector = message.value("sel", std::string());
                const auto args = message.value("args", XPC::Message());
                // Mode and speed calls become their short lines, setSMCPath: calls are dropped,
                // and any other selector is kept as it is.
                if (selector == "setFanModeWithId:mode:completion:")
                    lines.push_back(modeMessage(args[0].get<int>(), args[1].get<int>()));
                else if (selector == "setFanSpeedWithId:value:completion:")
                    lines.push_back(speedMessage(args[0].get<int>(), args[1].get<long long>()));
                else if (selector != "setSMCPath:")
                    lines.push_back(selector);
            }
        // seen_ counts lines already returned: if the first call saw four lines and the next sees
        // six, the next call returns the last two.
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(seen_), lines.end());
        seen_ = lines.size();
        return fresh;
    }
    // The helper's connections go away (as when its daemon ends): their replies and the loss are in.
    void loseHelperConnections()
    {
        // Cuts each connection, then settleHelper delivers their replies and the loss and runs the
        // main queue.
        for (const auto& connection : connections_)
            connection->disconnect();
        settleHelper();
    }
    // The connections' answers, then what they queue on the main queue, then once more for what that sent.
    void settleHelper()
    {
        // Three rounds of draining every connection and then running the main queue, so each round
        // handles what the previous round sent.
        for (int round = 0; round < 3; ++round) {
            for (const auto& connection : connections_)
                connection->drain();
            driver().runUntilIdle();
        }
    }
    std::size_t helperConnectionsMade() const { return connections_.size(); }
    // std::exchange hands back the collected lines and leaves the list empty, so each call sees
    // only new posts.
    std::vector<std::string> takePosts() { return std::exchange(posts_, {}); }
    std::vector<std::string> takeEvents() { return std::exchange(events_, {}); }

    // Posts the tick's speeds and runs the queued display update.
    void postSpeeds(Foundation::UserInfo info)
    {
        // Posts the fansController notification with the tick's userInfo, such as {leftSpeed:
        // 3000, rightSpeed: 1500}.
        Foundation::NotificationCenter::defaultCenter().post(NotificationName::fansController, nullptr,
                                                             std::move(info));
        // The panel's display update is queued, so the driver runs it before any check.
        driver().runUntilIdle();
    }
    void postMode(std::string_view name)
    {
        // A bare notification without userInfo, for names such as manualFanMode or
        // updateFanAutomatic.
        Foundation::NotificationCenter::defaultCenter().post(name);
        driver().runUntilIdle();
    }
    // Chooses a segment as the user does, with a click in its middle.
    void clickSegment(FanPanelController& panel, long segment)
    {
        Kit::SegmentedControl& control = *panel.fanModeSegmented;
        // The segment rectangle is in the control's own coordinates; its centre is converted to
        // window coordinates (nullptr) for the injected click.
        const Kit::Rect rect = control.rectOfSegment(segment);
        const Kit::Point inControl {rect.midX(), rect.midY()};
        Kit::Testing::EventInjector(panelWindow()).click(control.convertTo(inControl, nullptr));
        driver().runUntilIdle();
    }
    // Drags a slider's knob from its current place to `position`, by mouse events.
    void dragSlider(QVSlider& slider, double position)
    {
        const Kit::Rect bounds = slider.bounds();
        // Maps a 0–1 position to an x across the track, inset 10.5 at each end. For width 221, p
        // 0.5 gives bounds.x() + 110.5.
        const auto at = [&](double p) {
            return slider.convertTo(Kit::Point {bounds.x() + 10.5 + p * (bounds.width() - 21), bounds.midY()}, nullptr);
        };
        Kit::Testing::EventInjector input(panelWindow());
        // Presses at the knob's current position, drags through the halfway point, then releases
        // at the target, so the slider gets more than one drag event.
        input.down(at(slider.doubleValue()));
        input.dragTo(at((slider.doubleValue() + position) / 2));
        input.dragTo(at(position));
        input.up(at(position));
        driver().runUntilIdle();
    }
    // A fresh application object told to quit from the panel's more menu; the menu it showed.
    std::shared_ptr<Kit::Menu> quitThroughMenu(FanPanelController& panel)
    {
        // A fresh application object, so its quit handler counts only this menu's quit.
        TestAccess::resetForTesting<Kit::Application>();
        Kit::Application::shared().setQuitHandler([this] { ++quits_; });
        quits_ = 0;
        panel.moreBtnClickted(*panel.moreButton);
        std::shared_ptr<Kit::Menu> menu = panel.moreMenu();
        // The menu must have four items; only then is the last item, quit, performed, so a wrong
        // menu fails without any item being performed.
        EXPECT_TRUE(menu && menu->numberOfItems() == 4);
        if (menu && menu->numberOfItems() == 4)
            menu->itemAt(3)->perform();
        return menu;
    }
    // A single rule: any sensor at 60, all fans at 50. With it stored, custom mode starts without
    // the no-rules alert.
    static void storeRule() { QVFanRulesManager::saveFanRules({FanRule {"Any Sensor", 60, "All Fans", 50}}); }
    // 0 means the view's layer is paused.
    static double layerSpeed(Kit::View& view) { return view.layer().speed(); }
    static std::optional<double> turnPeriod(Kit::View& view)
    {
        // The rotation animation's duration, or nullopt when the layer has no rotation.
        const auto animation = view.layer().animation(QVToolsKit::rotationAnimationKey);
        return animation ? std::optional<double>(animation->duration) : std::nullopt;
    }

    // Created with the fixture, so SetUp can install it as the shared alert presenter.
    std::shared_ptr<Kit::ScriptedAlertPresenter> alerts_ = std::make_shared<Kit::ScriptedAlertPresenter>();
    // Captures printed lines; tests compare console_.lines() against the panel's log text.
    ConsoleCapture console_;
    std::shared_ptr<Kit::WindowController> windowController_;
    // Times the application was told to quit.
    int quits_ = 0;
    // Answers each helper request, on the sender's thread (default: an absent reply).
    XPC::RecordingTransport::Responder responder_;

private:
    // Every helper connection made during the test, in order of creation.
    std::vector<std::shared_ptr<XPC::RecordingTransport>> connections_;
    // How many filtered message lines takeMessages has already returned.
    std::size_t seen_ = 0;
    std::vector<std::string> posts_;
    std::vector<std::string> events_;
    // Tokens for the four observers added in SetUp; TearDown clears them.
    std::vector<Foundation::ObserverToken> observers_;
};

} // namespace Aerlo::Testing
