#include "Platform/Foundation/Process.h"
#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/StatusBar.h"
#include "Platform/Kit/StatusItemTray.h"
#include "tests/KitX11/X11TestSupport.h"

#include <QElapsedTimer>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

using namespace Kit;
using X11TestSupport::waitUntil;

namespace {

// An XEmbed tray that takes the screen's tray selection from the one running and announces itself, as a
// panel does, but never embeds an icon: a panel that hangs, or dies, with the selection still its own.
class SilentTray {
public:
    SilentTray() : connection_(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager {};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = root_;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window_;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
        xcb_flush(connection_);
    }
    // The tray goes: its window with it, and the selection has no owner.
    ~SilentTray()
    {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
    SilentTray(const SilentTray&) = delete;
    SilentTray& operator=(const SilentTray&) = delete;

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return result;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
};

Image squareImage()
{
    Image image = Image::withSize({18, 18}, false, [](const Rect& rect) {
        GraphicsContext::current()->fillRect(rect.insetBy(2, 2), Colour::black());
        return true;
    });
    image.setTemplate(true);
    return image;
}

} // namespace

// The tray the icon falls back to must be there: a tray that holds the selection and does not embed the icon
// is no tray (the application then opens its window), and the next tray that comes embeds it again.
TEST(TrayFallbackX11Test, ATrayThatDoesNotEmbedTheIconIsNoTrayAndTheNextOneIs)
{
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto silent = std::make_unique<SilentTray>();
    auto item = StatusBar::system().statusItem(StatusItem::squareLength);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_NE(tray, nullptr);
    ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::xembed);
    std::vector<bool> told;
    StatusBar::system().setShownOnDesktopHandler(*item, [&](bool shown) { told.push_back(shown); });
    item->button()->setImage(squareImage());

    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(waitUntil([&] { return !told.empty(); }, 10)) << "the silent tray was taken for one";
    EXPECT_EQ(told, std::vector<bool> {false});
    EXPECT_FALSE(StatusBar::system().isShownOnDesktop(*item));
    RecordProperty("millisecondsToNoTray", static_cast<int>(elapsed.elapsed()));

    // It goes; a tray that embeds icons starts: the icon is in it, and the desktop shows the item again.
    silent.reset();
    Foundation::ProcessOptions quiet;
    quiet.standardOutput = Foundation::ProcessOutput::discard;
    quiet.standardError = Foundation::ProcessOutput::discard;
    Foundation::Process trayer("/usr/bin/trayer",
                               {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                                "--SetDockType", "true", "--transparent", "false"},
                               quiet);
    ASSERT_EQ(trayer.run().error(), "");
    EXPECT_TRUE(waitUntil([&] { return told.size() == 2; }, 10));
    EXPECT_EQ(told, (std::vector<bool> {false, true}));
    EXPECT_TRUE(StatusBar::system().isShownOnDesktop(*item));
    EXPECT_FALSE(tray->trayIcon().geometry().topLeft().isNull()) << "it has a place in the tray";
    StatusBar::system().removeStatusItem(*item);
    trayer.terminate();
    static_cast<void>(trayer.waitUntilExit(5.0));
}
