/*
 * Tests how DesktopAppearance picks dark or light. The shown sources are the desktop portal's
 * scheme, then GNOME's color-scheme setting when the portal is absent or reports scheme 0, then
 * the application palette. Each test runs on a private session bus with a key-file GSettings
 * backend under its own temporary config folder. The gsettings tool writes that file, and
 * spinUntil waits because changes arrive through bus signals and file monitors.
 */
#include "Platform/Foundation/Process.h"
#include "Platform/Kit/Appearance.h"
#include "Platform/Kit/Tray/DesktopAppearance.h"
#include "tests/KitDBus/FakePortal.h"
#include "tests/KitDBus/SessionBusTest.h"
#include "tests/Support/ScopedEnvironment.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

using namespace Kit;

namespace {

class DesktopAppearanceTest : public SessionBusTest {
protected:
    void SetUp() override
    {
        SessionBusTest::SetUp();
        // GNOME's settings in a key file of the test's own, written by the gsettings tool.
        config_ = std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", (temp().path() / "config").c_str());
        backend_ = std::make_unique<ScopedEnvironment>("GSETTINGS_BACKEND", "keyfile");
    }
    // The environment variables are restored before the bus goes, undoing SetUp in reverse.
    void TearDown() override
    {
        backend_.reset();
        config_.reset();
        SessionBusTest::TearDown();
    }

    // Runs the gsettings tool and waits up to 10 s for it; a failed ASSERT here returns only from
    // this helper, not from the calling test.
    static void setGnomeScheme(const std::string& scheme)
    {
        Foundation::ProcessOptions options;
        Foundation::Process tool(AERLO_GSETTINGS, {"set", "org.gnome.desktop.interface", "color-scheme", scheme},
                                 options);
        ASSERT_TRUE(tool.run().ok());
        ASSERT_TRUE(tool.waitUntilExit(10.0));
        ASSERT_EQ(tool.terminationStatus(), 0) << tool.standardErrorText();
    }

    std::unique_ptr<ScopedEnvironment> config_;
    std::unique_ptr<ScopedEnvironment> backend_;
};

TEST_F(DesktopAppearanceTest, ThePortalsSchemeDecidesAndItsChangesFollowLive)
{
    // GNOME prefers light while the portal reports 1, so the dark result shows the portal decides.
    setGnomeScheme("prefer-light");
    FakePortal portal(host(), 1);
    DesktopAppearance desktop;
    ASSERT_TRUE(spinUntil([&] { return desktop.source() == DesktopAppearance::Source::portal; }));
    EXPECT_TRUE(desktop.prefersDark());
    EXPECT_TRUE(Appearance::system().isDark());

    // Portal scheme 2 gives light.
    portal.setScheme(2);
    ASSERT_TRUE(spinUntil([&] { return !Appearance::system().isDark(); }));
    EXPECT_EQ(desktop.source(), DesktopAppearance::Source::portal);
    // No preference: GNOME's setting decides.
    setGnomeScheme("prefer-dark");
    portal.setScheme(0);
    // The key file's change reaches GSettings through a file monitor, which may come after the portal's signal.
    ASSERT_TRUE(spinUntil([&] { return desktop.source() == DesktopAppearance::Source::gnome; }));
    EXPECT_TRUE(spinUntil([&] { return Appearance::system().isDark(); }));
}

TEST_F(DesktopAppearanceTest, AnOlderPortalIsReadWithRead)
{
    // No GNOME setting is written in this test, so dark can only come from the portal's scheme 1.
    FakePortal portal(host(), 1, false);
    DesktopAppearance desktop;
    ASSERT_TRUE(spinUntil([&] { return desktop.source() == DesktopAppearance::Source::portal; }));
    EXPECT_TRUE(Appearance::system().isDark());
}

TEST_F(DesktopAppearanceTest, WithoutAPortalGnomesSettingDecidesLiveThenThePalette)
{
    setGnomeScheme("prefer-dark");
    DesktopAppearance desktop;
    EXPECT_EQ(desktop.source(), DesktopAppearance::Source::gnome);
    EXPECT_TRUE(Appearance::system().isDark());

    setGnomeScheme("prefer-light");
    ASSERT_TRUE(spinUntil([&] { return !Appearance::system().isDark(); }));
    EXPECT_EQ(desktop.source(), DesktopAppearance::Source::gnome);

    // No preference: the application palette (light here).
    setGnomeScheme("default");
    ASSERT_TRUE(spinUntil([&] { return desktop.source() == DesktopAppearance::Source::palette; }));
    EXPECT_FALSE(Appearance::system().isDark());
    // A dark palette set on the application: dark.
    const QPalette light = QGuiApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QGuiApplication::setPalette(dark);
    const bool followed = spinUntil([&] { return Appearance::system().isDark(); });
    QGuiApplication::setPalette(light);
    EXPECT_TRUE(followed);
}

} // namespace
