#pragma once

#include "Platform/Foundation/Process.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/Support/TempRoot.h"

#include <QImage>
#include <QRect>

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The real application on this (private) display, over smcsim serving a temporary root, with the real
// helper daemon installed into that root. Only processes this fixture started are ever signalled.
class RunningApplicationTest : public ::testing::Test {
protected:
    // A window of the application as the X server sees it, in root coordinates.
    struct Window {
        std::string id;
        QRect frame;
    };

    void SetUp() override;
    void TearDown() override;

    // smcsim on `profile` with a manual clock, serving the root; waits until it answers.
    void startSimulator(const std::string& profile);
    void stopSimulator();
    // `smcsim ctl <arguments>`; its standard output.
    std::string control(const std::vector<std::string>& arguments) const;
    nlohmann::json snapshot() const;
    // smcsim's fans after one more second of its clock (a target written shows once the clock moves).
    nlohmann::json fansAfterASecond() const;
    static bool isForced(const nlohmann::json& fans, std::size_t index);
    static double target(const nlohmann::json& fans, std::size_t index);
    static bool everyFanAutomatic(const nlohmann::json& fans);
    // Fan 0 forced at 3,000 rpm in smcsim's fans after one more second; `fans` keeps what was read.
    bool manualAt3000InForce(nlohmann::json& fans) const;

    // Blesses the build's helper into the root for the build's Aerlo, with a granted authorization.
    void installHelper();
    // The daemon's log entries ("<sel> <args>"), and the whole file.
    std::vector<std::string> helperLog() const;
    std::string helperLogText() const;
    // Waits until the log holds `entry` after its first `from` entries; the index after it, or nothing.
    std::optional<std::size_t> awaitLogEntry(const std::string& entry, std::size_t from = 0, double seconds = 10) const;

    // Xfce's panel settings under `config`: the panel along the top with only `plugin` ("indicator",
    // "systray"), at its left.
    static void writePanelSettings(const std::filesystem::path& config, const std::string& plugin);
    // A private session bus (dbus-daemon) for the programs started after it, ended at tear-down.
    void startSessionBus();
    // Another program of the session, its output discarded, ended at tear-down.
    Foundation::Process& startSessionProgram(const std::string& program, const std::vector<std::string>& arguments);

    // Starts build/Aerlo.app (or `program`), its output going to a file of the root.
    void launchApplication(const std::filesystem::path& program = AERLO_APP);
    // A bundle of the root's own with a copy of the build's program (its other parts are the build's),
    // which the helper then serves (installHelper()); its program.
    std::filesystem::path copyBundle();
    // Seconds of processor time the application has used so far.
    double applicationCPUSeconds() const;
    std::string applicationOutput() const;
    bool awaitOutput(const std::string& text, double seconds = 10) const;
    // The application's mapped windows; the tray icon (a small square) and the fan window (the widest).
    std::vector<Window> applicationWindows() const;
    std::optional<Window> trayIcon() const;
    std::optional<Window> fanWindow() const;
    // Waits for the fan window to be shown with a stable frame.
    std::optional<Window> awaitFanWindow(double seconds = 10) const;

    // Clicks the left button at a point of the root window.
    static bool click(QPoint point);
    static bool pressKeys(const std::vector<std::string>& keys);
    static bool movePointer(QPoint point);
    // The root window's pixels inside `area`, written to build/test-renders/e2e/<name>.png.
    static QImage screenshot(const std::string& name, const QRect& area);

    // How often `part` occurs in `text`.
    static std::size_t occurrences(const std::string& text, const std::string& part);
    static std::string modeEntry(int fan, int mode);
    static std::string speedEntry(int fan, int speed);

    TempRoot root_;
    std::unique_ptr<Foundation::Process> simulator_;
    std::unique_ptr<Foundation::Process> application_;
    // Ended in reverse order, the bus last.
    std::vector<std::unique_ptr<Foundation::Process>> sessionPrograms_;
    std::unique_ptr<ScopedEnvironment> sessionBusAddress_;
};
