/*
 * Ends an X11 startup-notification sequence by sending a "remove" message for DESKTOP_STARTUP_ID
 * to the default screen's root window, over a short-lived XCB connection of its own.
 */
#include "startup/launch_feedback.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <QByteArray>
#include <xcb/xcb.h>

namespace {

// Interns `name`, creating the atom if it does not exist yet; XCB_ATOM_NONE when the server gives
// no reply.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

}  // namespace

void EndLaunchFeedback() {
  const QByteArray id = qgetenv("DESKTOP_STARTUP_ID");
  if (id.isEmpty()) {
    return;
  }
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // Walks to the screen that xcb_connect named; a number past the last screen leaves rem at 0, so
  // nothing is sent.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
  if (screens.rem > 0 && begin != XCB_ATOM_NONE && more != XCB_ATOM_NONE) {
    // The message, with its terminating NUL, in pieces of 20 bytes to the
    // root window: the first piece as _NET_STARTUP_INFO_BEGIN.
    const QByteArray message = "remove: ID=" + id;
    const xcb_window_t root = screens.data->root;
    // For example, a 30-byte id gives a 41-byte message, 42 bytes with the NUL: pieces start at 0,
    // 20 and 40, and the last one carries 2 bytes.
    for (qsizetype sent = 0; sent < message.size() + 1; sent += 20) {
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 8;
      event.window = root;
      event.type = sent == 0 ? begin : more;
      std::memcpy(event.data.data8, message.constData() + sent, std::min<qsizetype>(message.size() + 1 - sent, 20));
      xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    // Waiting for a reply flushes the queued events and makes sure the server has taken them
    // before the disconnect.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }
  xcb_disconnect(connection);
}
