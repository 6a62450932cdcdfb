/*
 * Keeps windows and controls as plain objects and carries out the toolbox calls that create, find,
 * nest, move, read and change them. A window owns its controls through a flat list that starts
 * with the root, while the embedder and embedded pointers form a tree beside it that owns nothing.
 * EmbedControl links that tree and, through MoveToWindow, passes ownership on when the container
 * lies in another window. Setting a value, a text or a check mark just stores it: no event is sent
 * and nothing is drawn.
 */
#include <algorithm>
#include <cstring>

#include "cf/object.h"
#include "hitoolbox/views.h"

namespace {

// Hands c and everything embedded in it to the other window. The objects stay at their addresses,
// so existing ControlRefs remain valid.
void MoveToWindow(ControlRef c, WindowRef to) {
  WindowRef from = c->window;
  if (from != to) {
    auto& list = from->controls;
    auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
    if (it != list.end()) {
      // The pointer is moved out before its slot is erased; erasing first would destroy the
      // control.
      to->controls.push_back(std::move(*it));
      list.erase(it);
    }
    c->window = to;
  }
  for (ControlRef e : c->embedded) MoveToWindow(e, to);
}

// Adds a control to the window's list without embedding it, which is how the root comes to have no
// embedder. The raw pointer stays good when the list grows, because the list holds pointers and
// not the controls themselves.
ControlRef NewControl(WindowRef w, mac::Kind kind, const Rect* bounds) {
  auto c = std::make_unique<OpaqueControlRef>();
  c->kind = kind;
  if (bounds) c->bounds = *bounds;
  c->window = w;
  c->target.control = c.get();
  c->target.window = w;
  ControlRef raw = c.get();
  w->controls.push_back(std::move(c));
  return raw;
}

}  // namespace

// Returns a copy of the list, empty for a null window. The pointers in it are borrowed and die
// with their controls.
std::vector<ControlRef> mac::Controls(WindowRef w) {
  std::vector<ControlRef> out;
  if (w)
    for (auto& c : w->controls) out.push_back(c.get());
  return out;
}

extern "C" {

OSStatus CreateNewWindow(UInt32, UInt32, const Rect* bounds, WindowRef* out) {
  if (!out || !bounds) return paramErr;
  auto* w = new OpaqueWindowPtr();
  w->content = *bounds;
  w->target.window = w;
  // The root is in content coordinates and so starts at 0, 0: a window with bounds {40, 40, 340,
  // 440} gets the root {0, 0, 300, 400}. It must be the first control made, because GetRootControl
  // and CreateUserPaneControl take the front of the list for it.
  Rect root{0, 0, static_cast<SInt16>(bounds->bottom - bounds->top), static_cast<SInt16>(bounds->right - bounds->left)};
  NewControl(w, mac::Kind::Root, &root);
  *out = w;
  return noErr;
}

void DisposeWindow(WindowRef w) {
  if (!w) return;
  // Controls embedded from outside the window's own tree were moved with it; what is left is its own.
  for (auto& c : w->controls)
    if (c->embedder && c->embedder->window != w) std::erase(c->embedder->embedded, c.get());
  // Destroys the controls too, and their targets clear the target pointer of handlers still
  // installed on them.
  delete w;
}

// The region is ignored: the answer is the content rectangle whatever was asked for.
OSStatus GetWindowBounds(WindowRef w, WindowRegionCode, Rect* out) {
  if (!w || !out) return errInvalidWindowRef;
  *out = w->content;
  return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef w, CFStringRef* out) {
  if (!w || !out) return errInvalidWindowRef;
  *out = mac::MakeString(w->title);
  return noErr;
}

OSStatus GetRootControl(WindowRef w, ControlRef* out) {
  if (!w || !out || w->controls.empty()) return errInvalidWindowRef;
  *out = w->controls.front().get();
  return noErr;
}

OSStatus CreateUserPaneControl(WindowRef w, const Rect* bounds, UInt32, ControlRef* out) {
  if (!w || !bounds || !out) return paramErr;
  *out = NewControl(w, mac::Kind::UserPane, bounds);
  // New controls start out under the root, so that walks up the embedder chain end there.
  EmbedControl(*out, w->controls.front().get());
  return noErr;
}

OSStatus GetControlByID(WindowRef w, const ControlID* id, ControlRef* out) {
  if (out) *out = nullptr;
  if (!w || !id || !out) return paramErr;
  for (auto& c : w->controls) {
    // The root is passed over because its id stays {0, 0} and would otherwise answer a lookup of
    // that id. Among equal ids the first in the window's list wins.
    if (c->kind != mac::Kind::Root && c->id.signature == id->signature && c->id.id == id->id) {
      *out = c.get();
      return noErr;
    }
  }
  return errUnknownControl;
}

OSStatus GetControlID(ControlRef c, ControlID* out) {
  if (!c || !out) return paramErr;
  *out = c->id;
  return noErr;
}

// Returns out itself, so that the call can be used in an expression. With a null control, *out
// keeps its old content.
Rect* GetControlBounds(ControlRef c, Rect* out) {
  if (c && out) *out = c->bounds;
  return out;
}

void SetControlBounds(ControlRef c, const Rect* bounds) {
  if (!c || !bounds) return;
  // Embedded controls move with their embedder.
  const int dv = bounds->top - c->bounds.top, dh = bounds->left - c->bounds.left;
  // The shift above has to be worked out first, since this overwrites the old position.
  c->bounds = *bounds;
  // Bounds are in window coordinates, not relative to the embedder, so the shift must be added at
  // every depth. Moving the top from 10 to 25 adds 15 to the tops and bottoms of all descendants;
  // a change of size alone leaves them as they are.
  std::vector<ControlRef> todo(c->embedded.begin(), c->embedded.end());
  while (!todo.empty()) {
    ControlRef e = todo.back();
    todo.pop_back();
    e->bounds.top = static_cast<SInt16>(e->bounds.top + dv);
    e->bounds.bottom = static_cast<SInt16>(e->bounds.bottom + dv);
    e->bounds.left = static_cast<SInt16>(e->bounds.left + dh);
    e->bounds.right = static_cast<SInt16>(e->bounds.right + dh);
    todo.insert(todo.end(), e->embedded.begin(), e->embedded.end());
  }
}

// Refuses a container that is c itself or lies inside c, since the resulting loop would keep walks
// up the embedders from ending. The bounds of c are not converted to the new container.
OSErr EmbedControl(ControlRef c, ControlRef container) {
  if (!c || !container || c == container) return paramErr;
  for (ControlRef p = container; p; p = p->embedder)
    if (p == c) return paramErr;  // no control embeds itself
  // Leaves the old embedder's list first, so that c is listed under one embedder at a time.
  // Embedding again in the same container moves c to the end of its list.
  if (c->embedder) std::erase(c->embedder->embedded, c);
  c->embedder = container;
  container->embedded.push_back(c);
  MoveToWindow(c, container->window);
  return noErr;
}

OSErr GetSuperControl(ControlRef c, ControlRef* out) {
  if (!c || !out) return paramErr;
  *out = c->embedder;
  return noErr;
}

WindowRef GetControlOwner(ControlRef c) { return c ? c->window : nullptr; }

SInt32 GetControl32BitValue(ControlRef c) { return c ? c->value : 0; }

void SetControl32BitValue(ControlRef c, SInt32 v) {
  if (!c) return;
  // std::clamp needs a lower bound no greater than the upper, hence the inner max. With the range
  // 1..3, 7 becomes 3 and 0 becomes 1; if the maximum is below the minimum, the result is the
  // minimum.
  c->value = std::clamp(v, c->minimum, std::max(c->minimum, c->maximum));
}

SInt32 GetControl32BitMaximum(ControlRef c) { return c ? c->maximum : 0; }

// The menu stays owned by the control; controls without one give null.
MenuRef GetControlPopupMenuHandle(ControlRef c) { return c ? c->menu.get() : nullptr; }

// A null buffer asks for the size alone. For the string tag the buffer receives a reference to a
// newly made string, not characters, taken from an edit text's text or a static text's title.
OSErr GetControlData(ControlRef c, ControlPartCode, ResType tag, size_t size, void* buffer, size_t* actual) {
  if (!c) return errUnknownControl;
  if (c->kind != mac::Kind::EditText && c->kind != mac::Kind::StaticText) return errDataNotSupported;
  if (tag == kControlEditTextCFStringTag) {
    if (actual) *actual = sizeof(CFStringRef);
    if (!buffer) return noErr;
    if (size < sizeof(CFStringRef)) return paramErr;
    CFStringRef s = mac::MakeString(c->kind == mac::Kind::EditText ? c->text : c->title);
    std::memcpy(buffer, &s, sizeof s);
    return noErr;
  }
  if (tag == kControlEditTextSelectionTag && c->kind == mac::Kind::EditText) {
    if (actual) *actual = sizeof(ControlEditTextSelectionRec);
    if (!buffer) return noErr;
    if (size < sizeof(ControlEditTextSelectionRec)) return paramErr;
    ControlEditTextSelectionRec r{c->selStart, c->selEnd};
    std::memcpy(buffer, &r, sizeof r);
    return noErr;
  }
  return errDataNotSupported;
}

OSErr SetControlData(ControlRef c, ControlPartCode, ResType tag, size_t size, const void* data) {
  if (!c) return errUnknownControl;
  if (!data) return paramErr;
  if (tag == kControlEditTextCFStringTag && (c->kind == mac::Kind::EditText || c->kind == mac::Kind::StaticText)) {
    if (size < sizeof(CFStringRef)) return paramErr;
    CFStringRef s;
    std::memcpy(&s, data, sizeof s);
    (c->kind == mac::Kind::EditText ? c->text : c->title) = mac::TextOf(s);
    // New text puts the caret at its end. The offsets are SInt16, hence the cap at 32767.
    c->selStart = c->selEnd = static_cast<SInt16>(std::min<std::size_t>(c->text.size(), 32767));
    return noErr;
  }
  if (tag == kControlEditTextSelectionTag && c->kind == mac::Kind::EditText) {
    if (size < sizeof(ControlEditTextSelectionRec)) return paramErr;
    ControlEditTextSelectionRec r;
    std::memcpy(&r, data, sizeof r);
    const SInt16 n = static_cast<SInt16>(std::min<std::size_t>(c->text.size(), 32767));
    // The start is limited to the text and the end to what follows the start. With five
    // characters, {3, 32767} becomes {3, 5} and {4, 2} becomes {4, 4}.
    c->selStart = std::clamp<SInt16>(r.selStart, 0, n);
    c->selEnd = std::clamp<SInt16>(r.selEnd, c->selStart, n);
    return noErr;
  }
  return errDataNotSupported;
}

OSStatus EnableControl(ControlRef c) {
  if (!c) return errUnknownControl;
  c->enabled = true;
  return noErr;
}

OSStatus DisableControl(ControlRef c) {
  if (!c) return errUnknownControl;
  c->enabled = false;
  return noErr;
}

// Looks at the control's own flag alone; a disabled embedder does not show here.
Boolean IsControlEnabled(ControlRef c) { return c && c->enabled; }

OSStatus CopyControlTitleAsCFString(ControlRef c, CFStringRef* out) {
  if (!c || !out) return errUnknownControl;
  *out = mac::MakeString(c->title);
  return noErr;
}

// Items count from 1; item 0 or one past the end is silently ignored.
void CheckMenuItem(MenuRef m, MenuItemIndex item, Boolean checked) {
  if (m && item >= 1 && item <= m->items.size()) m->items[item - 1].checked = checked;
}

Boolean IsMenuItemChecked(MenuRef m, MenuItemIndex item) {
  return m && item >= 1 && item <= m->items.size() && m->items[item - 1].checked;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef m, MenuItemIndex item, CFStringRef* out) {
  if (out) *out = nullptr;
  if (!m || !out) return paramErr;
  if (item < 1 || item > m->items.size()) return -5623;  // menuItemNotFoundErr
  *out = mac::MakeString(m->items[item - 1].text);
  return noErr;
}

UInt16 CountMenuItems(MenuRef m) { return m ? static_cast<UInt16>(m->items.size()) : 0; }

}  // extern "C"
