// Events: handlers installed on targets, an event passed from a control up through its
// embedders to the window while the handlers answer eventNotHandledErr, and keys typed into a
// field as a person would.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "cf/object.h"
#include "hitoolbox/views.h"
#include <mactesting/toolbox.h>

struct OpaqueEventRef {
  // Parameters are held as typed copies of the caller's bytes, so the source may go away once it
  // is set.
  UInt32 eventClass = 0, kind = 0;
  std::map<EventParamName, std::pair<EventParamType, std::vector<UInt8>>> params;
};

namespace {

std::atomic<bool> g_failInstall{false};

// An EventTargetRef is the address of the Target inside a control or window, as the two getters
// below hand it out.
mac::Target* TargetOf(EventTargetRef t) { return reinterpret_cast<mac::Target*>(t); }

// The next target of an event that nobody handled: the embedder, then the window.
mac::Target* Next(mac::Target* t) {
  // A target without a control, such as a window's, ends the chain.
  if (!t->control) return nullptr;
  ControlRef c = t->control;
  // The root control is passed over: its children lead straight to the window.
  if (c->embedder && c->embedder->kind != mac::Kind::Root) return &c->embedder->target;
  return c->window ? &c->window->target : nullptr;
}

}  // namespace

extern "C" {

EventTargetRef GetControlEventTarget(ControlRef c) {
  return c ? reinterpret_cast<EventTargetRef>(&c->target) : nullptr;
}

EventTargetRef GetWindowEventTarget(WindowRef w) {
  return w ? reinterpret_cast<EventTargetRef>(&w->target) : nullptr;
}

// The UPP is the procedure pointer itself, so disposing of it has nothing to free.
EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
void DisposeEventHandlerUPP(EventHandlerUPP) {}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP proc, UInt32 numTypes, const EventTypeSpec* list,
                             void* userData, EventHandlerRef* out) {
  if (out) *out = nullptr;
  if (!target || !proc || (numTypes && !list)) return paramErr;
  // Tested after the arguments, so a call with bad arguments does not use up the pending failure.
  if (g_failInstall.exchange(false)) return memFullErr;
  auto* h = new mac::Handler();
  h->target = TargetOf(target);
  h->proc = proc;
  h->types.assign(list, list + numTypes);
  h->userData = userData;
  // Appended at the end; sending walks the list backwards, which puts the newest handler first.
  h->target->handlers.push_back(h);
  if (out) *out = reinterpret_cast<EventHandlerRef>(h);
  return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef ref) {
  auto* h = reinterpret_cast<mac::Handler*>(ref);
  if (!h) return paramErr;
  // The handler leaves its target's list before it is deleted, so later events can't reach it. The
  // reference is dead afterwards.
  if (h->target) std::erase(h->target->handlers, h);
  delete h;
  return noErr;
}

OSStatus CreateEvent(CFAllocatorRef, UInt32 eventClass, UInt32 kind, double, UInt32, EventRef* out) {
  if (!out) return paramErr;
  *out = new OpaqueEventRef();
  (*out)->eventClass = eventClass;
  (*out)->kind = kind;
  return noErr;
}

void ReleaseEvent(EventRef e) { delete e; }

OSStatus SetEventParameter(EventRef e, EventParamName name, EventParamType type, size_t size, const void* data) {
  if (!e || (size && !data)) return paramErr;
  auto p = static_cast<const UInt8*>(data);
  // A second call with the same name replaces both type and bytes.
  e->params[name] = {type, std::vector<UInt8>(p, p + size)};
  return noErr;
}

OSStatus GetEventParameter(EventRef e, EventParamName name, EventParamType desired, EventParamType* actualType,
                           size_t size, size_t* actualSize, void* data) {
  if (!e) return paramErr;
  auto it = e->params.find(name);
  // The type must match exactly; nothing is converted.
  if (it == e->params.end() || it->second.first != desired) return eventParameterNotFoundErr;
  const auto& bytes = it->second.second;
  if (actualType) *actualType = it->second.first;
  // The full stored size, even when fewer bytes are copied. With null data, a caller can ask for
  // the size first.
  if (actualSize) *actualSize = bytes.size();
  if (data) std::memcpy(data, bytes.data(), std::min(size, bytes.size()));
  return noErr;
}

UInt32 GetEventClass(EventRef e) { return e ? e->eventClass : 0; }
UInt32 GetEventKind(EventRef e) { return e ? e->kind : 0; }

OSStatus SendEventToEventTarget(EventRef e, EventTargetRef target) {
  if (!e || !target) return paramErr;
  for (mac::Target* t = TargetOf(target); t; t = Next(t)) {
    // The latest installed handler is asked first; a copy, since a handler may remove itself.
    std::vector<mac::Handler*> hs(t->handlers.rbegin(), t->handlers.rend());
    for (mac::Handler* h : hs) {
      const bool wants = std::any_of(h->types.begin(), h->types.end(), [e](const EventTypeSpec& s) {
        return s.eventClass == e->eventClass && s.eventKind == e->kind;
      });
      if (!wants) continue;
      OSStatus r = h->proc(nullptr, e, h->userData);
      // Any other answer, an error included, ends the search and becomes the result. Only
      // eventNotHandledErr passes the event on to the next handler or target.
      if (r != eventNotHandledErr) return r;
    }
  }
  return eventNotHandledErr;
}

}  // extern "C"

OSStatus mac::TypeKey(ControlRef field, unsigned char ch, bool repeat) {
  if (!field) return paramErr;
  // The embedders count too: a field inside a disabled group takes no keys.
  for (ControlRef c = field; c; c = c->embedder)
    if (!c->enabled) return noErr;  // a disabled field takes no keys
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassKeyboard, repeat ? kEventRawKeyRepeat : kEventRawKeyDown, 0, 0, &e);
  SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
  // Handlers run before the field changes, so they see the text as it was before the key.
  OSStatus r = SendEventToEventTarget(e, GetControlEventTarget(field));
  ReleaseEvent(e);
  if (r != eventNotHandledErr || field->kind != mac::Kind::EditText) return r;
  // Nobody swallowed it: the field does what it does with a key.
  auto& t = field->text;
  // Clamped because the text may have become shorter than the stored selection. The lengths below
  // need selStart not to exceed selEnd.
  std::size_t a = std::min<std::size_t>(field->selStart, t.size()), b = std::min<std::size_t>(field->selEnd, t.size());
  if (ch == 0x08) {
    // With no selection, backspace takes the character before the caret: in "abc" with the caret
    // at 2, it leaves "ac" and the caret at 1. At position 0 nothing is erased.
    if (a == b && a > 0) --a;
    t.erase(a, b - a);
  } else if (ch >= 0x20 && ch != 0x7F) {
    // The typed character replaces the selection: "abcd" with 1 to 3 selected and "x" typed gives
    // "axd", caret at 2.
    t.replace(a, b - a, 1, mac::MacRomanChar(ch));
    ++a;
  } else {
    return r;
  }
  // The selection is stored in 16 bits, so the caret stops at 32767 in a longer text.
  field->selStart = field->selEnd = static_cast<SInt16>(std::min<std::size_t>(a, 32767));
  // Still eventNotHandledErr, even if the text changed: it says that no handler took the key, not
  // that the key had no effect.
  return r;
}

void mactest::FailNextHandlerInstallation() { g_failInstall = true; }
