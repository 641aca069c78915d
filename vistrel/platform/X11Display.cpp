#include "vistrel/platform/X11Display.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace vistrel::platform {

namespace {

// Frees an XCB reply.
template <typename T>
struct Reply {
  T* value = nullptr;
  explicit Reply(T* v) : value(v) {}
  ~Reply() { std::free(value); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return value; }
  explicit operator bool() const { return value != nullptr; }
};

// Key names and their keysyms.
const std::map<std::string, std::uint32_t>& keyNames() {
  static const std::map<std::string, std::uint32_t> names = [] {
    std::map<std::string, std::uint32_t> n = {
        {"Return", XK_Return},   {"Tab", XK_Tab},       {"Escape", XK_Escape},
        {"BackSpace", XK_BackSpace}, {"Delete", XK_Delete}, {"Left", XK_Left},
        {"Up", XK_Up},           {"Right", XK_Right},   {"Down", XK_Down},
        {"Home", XK_Home},       {"End", XK_End},       {"Page_Up", XK_Page_Up},
        {"Page_Down", XK_Page_Down}, {"space", XK_space}, {"Shift_L", XK_Shift_L},
        {"Control_L", XK_Control_L}};
    for (int f = 1; f <= 12; ++f) n["F" + std::to_string(f)] = XK_F1 + std::uint32_t(f - 1);
    return n;
  }();
  return names;
}

// The keysym typing one byte of ASCII text; absent for a byte no key types.
std::optional<std::uint32_t> keysymOf(unsigned char c) {
  if (c == '\n') return XK_Return;
  if (c == '\t') return XK_Tab;
  if (c < XK_space || c > XK_asciitilde) return std::nullopt;
  return c;  // printable ASCII keysyms are the characters themselves
}

// A window title in ISO 8859-1 (the encoding of STRING properties) as UTF-8.
std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

struct X11Display::Connection {
  xcb_connection_t* conn = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_keycode_t minKeycode = 0;
  int keysymsPerKeycode = 0;
  std::vector<xcb_keysym_t> keysyms;

  ~Connection() {
    if (conn) xcb_disconnect(conn);
  }

  // The keycode typing the keysym and whether Shift is needed; absent when no key types it.
  std::optional<std::pair<xcb_keycode_t, bool>> keyFor(std::uint32_t keysym) const {
    if (keysymsPerKeycode <= 0) return std::nullopt;
    const std::size_t per = std::size_t(keysymsPerKeycode);
    for (std::size_t i = 0; i < keysyms.size() / per; ++i) {
      for (std::size_t column = 0; column < std::min<std::size_t>(2, per); ++column) {
        if (keysyms[i * per + column] == keysym) {
          return std::pair{xcb_keycode_t(minKeycode + i), column == 1};
        }
      }
    }
    return std::nullopt;
  }
};

struct X11Display::Shm {
  xcb_shm_seg_t segment = 0;
  void* address = nullptr;
  std::size_t size = 0;
  xcb_connection_t* conn = nullptr;

  ~Shm() { release(); }
  void release() {
    if (address) {
      xcb_shm_detach(conn, segment);
      xcb_flush(conn);
      ::shmdt(address);
      address = nullptr;
      size = 0;
    }
  }
  // A segment of at least `bytes`, attached to the server.
  bool reserve(std::size_t bytes) {
    if (address && size >= bytes) return true;
    release();
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* at = ::shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
      ::shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    segment = xcb_generate_id(conn);
    xcb_generic_error_t* error =
        xcb_request_check(conn, xcb_shm_attach_checked(conn, segment, std::uint32_t(id), 0));
    // Marked for removal now: it goes once both sides have let go of it.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
      std::free(error);
      ::shmdt(at);
      return false;
    }
    address = at;
    size = bytes;
    return true;
  }
};

X11Display::~X11Display() {
  shm_.reset();
  connection_.reset();
}

std::unique_ptr<X11Display> X11Display::open(const std::string& name, std::string& why) {
  const char* display = name.empty() ? std::getenv("DISPLAY") : name.c_str();
  if (!display || !*display) {
    why = "no display: DISPLAY is not set";
    return nullptr;
  }
  auto d = std::unique_ptr<X11Display>(new X11Display());
  d->connection_ = std::make_unique<Connection>();
  Connection& c = *d->connection_;
  int screenNumber = 0;
  c.conn = xcb_connect(display, &screenNumber);
  if (!c.conn || xcb_connection_has_error(c.conn)) {
    why = std::string("cannot connect to display ") + display;
    return nullptr;
  }
  const xcb_setup_t* setup = xcb_get_setup(c.conn);
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  c.screen = it.data;
  if (!c.screen) {
    why = std::string("display ") + display + " has no screen";
    return nullptr;
  }
  const auto* test = xcb_get_extension_data(c.conn, &xcb_test_id);
  if (!test || !test->present) {
    why = std::string("display ") + display + " lacks the XTest extension";
    return nullptr;
  }
  const auto* shm = xcb_get_extension_data(c.conn, &xcb_shm_id);
  if (shm && shm->present) {
    d->shm_ = std::make_unique<Shm>();
    d->shm_->conn = c.conn;
  }
  c.minKeycode = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  const Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
      c.conn, xcb_get_keyboard_mapping(c.conn, setup->min_keycode, std::uint8_t(count)), nullptr));
  if (mapping) {
    c.keysymsPerKeycode = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.value);
    c.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.value));
  }
  return d;
}

ScreenRect X11Display::screen() const {
  return {0, 0, connection_->screen->width_in_pixels, connection_->screen->height_in_pixels};
}

std::optional<ScreenRect> X11Display::windowRect(std::uint32_t window) const {
  xcb_connection_t* conn = connection_->conn;
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr));
  if (!geometry) return std::nullopt;
  const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
      conn, xcb_translate_coordinates(conn, window, connection_->screen->root, 0, 0), nullptr));
  if (!at) return std::nullopt;
  return ScreenRect{at->dst_x, at->dst_y, geometry->width, geometry->height};
}

std::vector<DisplayWindow> X11Display::windows() const {
  xcb_connection_t* conn = connection_->conn;
  const auto atom = [&](const char* n) {
    const Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, std::uint16_t(std::strlen(n)), n), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  };
  const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
  // _NET_WM_NAME in UTF-8, else WM_NAME: ISO 8859-1 as STRING, or UTF-8 as some clients write it.
  const auto nameOf = [&](xcb_window_t w) {
    for (const xcb_atom_t property : {netName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
      if (property == XCB_ATOM_NONE) continue;
      const Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
          conn, xcb_get_property(conn, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
          nullptr));
      if (!p || p->format != 8 || xcb_get_property_value_length(p.value) <= 0) continue;
      const std::string_view value(static_cast<const char*>(xcb_get_property_value(p.value)),
                                   std::size_t(xcb_get_property_value_length(p.value)));
      if (p->type == utf8 && utf8 != XCB_ATOM_NONE) return std::string(value);
      if (p->type == XCB_ATOM_STRING) return latin1ToUtf8(value);
    }
    return std::string();
  };
  std::vector<DisplayWindow> found;
  std::vector<xcb_window_t> pending{connection_->screen->root};
  while (!pending.empty()) {
    const xcb_window_t w = pending.back();
    pending.pop_back();
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr));
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.value);
    const int n = xcb_query_tree_children_length(tree.value);
    for (int i = n - 1; i >= 0; --i) pending.push_back(children[i]);
    if (w == connection_->screen->root) continue;
    std::string name = nameOf(w);
    if (name.empty()) continue;
    if (const auto rect = windowRect(w)) found.push_back({w, std::move(name), *rect});
  }
  return found;
}

std::optional<ScreenPixels> X11Display::capture(ScreenRect area, std::string& why) {
  const ScreenRect s = screen();
  const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
  const int x1 = std::min(area.x + area.width, s.width),
            y1 = std::min(area.y + area.height, s.height);
  if (x1 <= x0 || y1 <= y0) {
    why = "the area lies outside the screen";
    return std::nullopt;
  }
  const auto w = std::uint16_t(x1 - x0), h = std::uint16_t(y1 - y0);
  xcb_connection_t* conn = connection_->conn;
  const xcb_window_t root = connection_->screen->root;
  if (shm_ && shm_->reserve(std::size_t(w) * h * 4)) {
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        conn,
        xcb_shm_get_image(conn, root, std::int16_t(x0), std::int16_t(y0), w, h, ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, shm_->segment, 0),
        &error));
    if (reply && !error && reply->size >= std::uint32_t(w) * h * 4) {
      return ScreenPixels{w, h, std::size_t(w) * 4,
                          static_cast<const std::uint8_t*>(shm_->address)};
    }
    std::free(error);
    shm_.reset();  // the server would not: plain requests from now on
  }
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_image_reply_t> reply(
      xcb_get_image_reply(conn,
                          xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x0),
                                        std::int16_t(y0), w, h, ~0u),
                          &error));
  if (!reply || error) {
    std::free(error);
    why = "the display refused to give its pixels";
    return std::nullopt;
  }
  const int length = xcb_get_image_data_length(reply.value);
  if (length < int(w) * h * 4) {
    why = "the display's pixels are not 32 bits each";
    return std::nullopt;
  }
  const std::uint8_t* data = xcb_get_image_data(reply.value);
  plain_.assign(data, data + std::size_t(w) * h * 4);
  return ScreenPixels{w, h, std::size_t(w) * 4, plain_.data()};
}

bool X11Display::sync() {
  xcb_connection_t* conn = connection_->conn;
  xcb_flush(conn);
  // A round trip: every request before it has been carried out.
  const Reply<xcb_get_input_focus_reply_t> r(
      xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  return r && !xcb_connection_has_error(conn);
}

bool X11Display::movePointer(int x, int y) {
  xcb_test_fake_input(connection_->conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
                      connection_->screen->root, std::int16_t(x), std::int16_t(y), 0);
  return sync();
}

bool X11Display::button(int number, bool press) {
  if (number < 1 || number > 9) return false;
  xcb_test_fake_input(connection_->conn, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
                      std::uint8_t(number), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  return sync();
}

bool X11Display::fakeKey(std::uint32_t keysym) {
  const auto key = connection_->keyFor(keysym);
  if (!key) return false;
  const auto shift = key->second ? connection_->keyFor(XK_Shift_L) : std::nullopt;
  if (key->second && !shift) return false;
  xcb_connection_t* conn = connection_->conn;
  const auto send = [&](std::uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(conn, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  };
  if (shift) send(XCB_KEY_PRESS, shift->first);
  send(XCB_KEY_PRESS, key->first);
  send(XCB_KEY_RELEASE, key->first);
  if (shift) send(XCB_KEY_RELEASE, shift->first);
  return true;
}

bool X11Display::typeText(const std::string& text) {
  // Every character is checked before the first is typed: all of the text or none of it.
  std::vector<std::uint32_t> keysyms;
  keysyms.reserve(text.size());
  for (const char ch : text) {
    const auto keysym = keysymOf(static_cast<unsigned char>(ch));
    if (!keysym || !connection_->keyFor(*keysym)) return false;
    keysyms.push_back(*keysym);
  }
  for (const std::uint32_t keysym : keysyms) {
    if (!fakeKey(keysym)) {
      sync();
      return false;
    }
  }
  return sync();
}

bool X11Display::key(const std::string& name) {
  const auto found = keyNames().find(name);
  if (found != keyNames().end()) return fakeKey(found->second) && sync();
  if (name.size() == 1) return typeText(name);
  return false;
}

}  // namespace vistrel::platform
