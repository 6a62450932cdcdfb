// Windows, controls, menus and event targets as the shim keeps them; the host draws and drives
// them through these.
#pragma once
#include <Carbon/Carbon.h>

#include <memory>
#include <string>
#include <vector>

namespace mac {

enum class Kind { Root, UserPane, Popup, EditText, StaticText };

struct Target;

struct Handler {
  Target* target = nullptr;  // null once the target is gone
  EventHandlerUPP proc = nullptr;
  std::vector<EventTypeSpec> types;
  void* userData = nullptr;
};

struct Target {
  Target() = default;
  Target(const Target&) = delete;
  ~Target() {
    for (Handler* h : handlers) h->target = nullptr;
  }
  std::vector<Handler*> handlers;  // in installation order
  ControlRef control = nullptr;    // the control or window the target belongs to
  WindowRef window = nullptr;
};

struct Menu {
  struct Item {
    std::u16string text;
    bool checked = false;
  };
  std::vector<Item> items;
};

}  // namespace mac

struct OpaqueControlRef {
  mac::Kind kind = mac::Kind::UserPane;
  ControlID id{0, 0};
  Rect bounds{0, 0, 0, 0};  // in the window's content coordinates
  WindowRef window = nullptr;
  ControlRef embedder = nullptr;
  std::vector<ControlRef> embedded;
  SInt32 value = 0, minimum = 0, maximum = 0;
  bool enabled = true;
  std::unique_ptr<OpaqueMenuRef> menu;  // pop-up buttons
  std::u16string title;                 // labels and static texts
  std::u16string text;                  // edit texts
  SInt16 selStart = 0, selEnd = 0;
  mac::Target target;
};

struct OpaqueMenuRef : mac::Menu {};

struct OpaqueWindowPtr {
  std::u16string title;
  Rect content{0, 0, 0, 0};
  std::vector<std::unique_ptr<OpaqueControlRef>> controls;  // owned; [0] is the root control
  mac::Target target;
};

namespace mac {
// A key as a person types it into a field: the raw key-down (or key-repeat) event with the
// character goes to the field; when nobody swallowed it, a printable character replaces the
// selection and backspace deletes it (or the character before it).
OSStatus TypeKey(ControlRef field, unsigned char character, bool repeat);
// Every control of the window, in creation order (the root first).
std::vector<ControlRef> Controls(WindowRef window);
}  // namespace mac
