#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::platform {

/// A rectangle of the screen, in pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

/// A window of the display with its name and place on the screen.
struct DisplayWindow {
  std::uint32_t id = 0;
  std::string name;
  ScreenRect rect;
};

/// Pixels read from the screen: rows of blue, green, red and one unused byte.
struct ScreenPixels {
  int width = 0, height = 0;
  std::size_t stride = 0;
  const std::uint8_t* data = nullptr;  // valid until the next capture on the same display
};

/// An X11 display reached over XCB: screen capture through the MIT shared-memory extension (plain
/// image requests where the server lacks it) and input through the XTest extension. One display
/// is used by one thread at a time.
class X11Display {
 public:
  /// Connects to the display named (empty: $DISPLAY); absent with the reason in `why` when there
  /// is no display, it refuses the connection, or it lacks the XTest extension.
  static std::unique_ptr<X11Display> open(const std::string& name, std::string& why);
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  ScreenRect screen() const;
  bool sharedMemory() const { return shm_ != nullptr; }
  /// Every window under the root with a name, depth first.
  std::vector<DisplayWindow> windows() const;
  /// The window's place on the screen; absent for a window that does not exist.
  std::optional<ScreenRect> windowRect(std::uint32_t window) const;
  /// The screen's pixels inside the rectangle (clipped to the screen); absent with the reason.
  std::optional<ScreenPixels> capture(ScreenRect area, std::string& why);

  bool movePointer(int x, int y);
  /// Presses or releases a pointer button (1 left, 2 middle, 3 right).
  bool button(int number, bool press);
  /// Presses and releases the keys that type the text (ASCII, line breaks and tabs); false for a
  /// character no key of the keyboard types.
  bool typeText(const std::string& text);
  /// Presses and releases the key of a key name (Return, Tab, Escape, BackSpace, Delete, Left,
  /// Right, Up, Down, Home, End, Page_Up, Page_Down, F1..F12) or of one character.
  bool key(const std::string& name);

 private:
  X11Display() = default;
  struct Shm;
  bool fakeKey(std::uint32_t keysym);
  bool sync();

  struct Connection;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<Shm> shm_;
  std::vector<std::uint8_t> plain_;  // pixels of a plain image request
};

}  // namespace vistrel::platform
