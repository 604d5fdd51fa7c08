/*
 * Test helpers for X11: a polling wait that keeps Qt's event loop turning, a real pointer click
 * through xdotool, and a fake tray that owns the tray selection but never embeds. SilentTray keeps
 * its own xcb connection and window in a Connection held by unique_ptr. Its constructor creates
 * the window, takes the selection and announces it. Its destructor destroys the window and
 * disconnects.
 */
#include "tests/KitX11/X11TestSupport.h"

#include "Platform/Foundation/Process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace X11TestSupport {

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        // On timeout the condition is asked once more, so a change made during the last event pass
        // still counts.
        if (elapsed.elapsed() > seconds * 1000)
            return condition();
        // Running events is what lets queued Qt work, such as a tray refresh or a click, reach the
        // state the condition reads.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool clickAt(QPoint globalPoint)
{
    const auto result =
        Foundation::Process::run("/usr/bin/xdotool", {"mousemove", "--sync", std::to_string(globalPoint.x()),
                                                      std::to_string(globalPoint.y()), "click", "1"});
    // Success needs both that xdotool started and that it exited with status 0.
    return result.launched && result.status == 0;
}

struct SilentTray::Connection {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t window = 0;

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        // A failed intern yields XCB_ATOM_NONE instead of reading through a null reply.
        const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return result;
    }
};

SilentTray::SilentTray() : connection_(std::make_unique<Connection>())
{
    xcb_connection_t* connection = connection_->connection;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    connection_->window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, connection_->window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = connection_->atom("_NET_SYSTEM_TRAY_S0");
    // Owning _NET_SYSTEM_TRAY_S0 makes this window screen 0's tray to any client that looks, yet
    // nothing here answers dock requests.
    xcb_set_selection_owner(connection, connection_->window, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t manager {};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = root;
    manager.type = connection_->atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = connection_->window;
    // Clients waiting for a tray learn of the new owner from this MANAGER message on the root
    // window, carrying time, selection and owner window.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    // Done once the server has it all.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

SilentTray::~SilentTray()
{
    // Destroying the owner window leaves the selection without an owner.
    xcb_destroy_window(connection_->connection, connection_->window);
    xcb_flush(connection_->connection);
    xcb_disconnect(connection_->connection);
}

} // namespace X11TestSupport
