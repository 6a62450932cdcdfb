// Restoring a tab's defaults, and re-applying the control-state snapshot of a device mode.
#include <cstring>

#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "win/winnls.h"

namespace {

// Controls whose observers keep a pending state across a restore.
bool IsListKind(std::u16string_view type) {
  return type == u"CMB" || type == u"LST" || type == u"DCMB" || type == u"MCMB";
}

// The observer keeps a copy of `state` and selects it again at its next update.
void KeepSelection(CObserver& o, const CState& state) {
  o.kept_copy = state.Clone();
  o.pending_state = o.kept_copy.get();
}

void DropKeptCopy(CObserver& o) {
  o.kept_copy.reset();
  o.pending_state = nullptr;
}

constexpr std::size_t kSnapshotPieceChars = 127;

}  // namespace

void CStateStore::RestoreDefaults(const std::u16string& tab_id) {
  CPalDataLayer* layer = mediator_->GetDataLayer();
  if (!layer) return;
  // 1. The restored tab takes the model defaults; list controls everywhere keep what they show.
  for (auto& tab : layer->tabs)
    for (auto& c : tab->controls) {
      CState* s = GetState(c->id);
      if (!s) continue;
      CObserver* o = mediator_->FindObserver(c->id);
      const bool list = IsListKind(c->type_code);
      if (tab->id == tab_id) {
        s->SetValue(c->default_value);
        if (list && o) KeepSelection(*o, *s);
        SetState(c->id, s);
        if (list && !c->default_value.empty()) {
          std::u16string value;
          for (std::size_t k = 0; k < c->values.size(); ++k)
            if (k + 1 < c->default_value.size() && c->default_value[k + 1] == u'2') {
              value = c->values[k].value;
              break;
            }
          SetControlValue(c->id, value);
        }
      } else if (list && o) {
        KeepSelection(*o, *s);
      }
    }
  // 2. and 3. Every other tab, then the restored one, is re-derived and shown.
  auto adjust = [&](CPalGUITabInfo& tab) {
    for (auto& c : tab.controls) {
      AdjustState(c->id, 0);
      CObserver* o = mediator_->FindObserver(c->id);
      if (!o) continue;
      if (CState* s = GetState(c->id)) o->Update(s, 0);
      if (IsListKind(c->type_code)) DropKeptCopy(*o);
    }
  };
  for (auto& tab : layer->tabs)
    if (tab->id != tab_id) adjust(*tab);
  for (auto& tab : layer->tabs)
    if (tab->id == tab_id) adjust(*tab);
}

int CMediator::AdjustAllStates(UIContext* context) {
  if (!data_layer_) return 1;
  for (auto& tab : data_layer_->tabs)
    for (auto& c : tab->controls) store_.AdjustState(c->id, 1);
  if (!context || !context->PrivateDevmode) return 1;
  auto area = PrivateDevmode(context->PrivateDevmode).ControlSnapshot();
  const int bytes = static_cast<int>(strnlen(reinterpret_cast<const char*>(area.data()), area.size()));
  std::u16string text(kControlSnapshotSize, u'\0');
  const int n = bytes ? ::MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, reinterpret_cast<LPCSTR>(area.data()), bytes,
                                              text.data(), static_cast<int>(kControlSnapshotSize))
                      : 0;
  text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  // Pieces between commas (runs of commas cut once, empty pieces skipped), two by two.
  std::vector<std::u16string> pieces;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(u',', at), text.size());
    if (end > at) pieces.push_back(text.substr(at, std::min(end - at, kSnapshotPieceChars)));
    at = end + 1;
  }
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    const std::u16string& id = pieces[i];
    const std::u16string value = i + 1 < pieces.size() ? pieces[i + 1] : std::u16string();
    CState* state = store_.GetState(id);
    if (!state) continue;  // the driver never writes a control without a state
    const CPalControlInfo* info = data_layer_->GetControlInfo(id);
    const std::u16string type = info ? info->type_code : std::u16string();
    if (type == u"DCMB" || type == u"LST" || type == u"CMB") {
      long long items = static_cast<long long>(value.size());
      if (type != u"DCMB") {
        items -= 1;
      } else if (ParseDecimal(id) == 18050) {
        items -= 2;
        const std::size_t s = value.find(u'S');
        if (s != std::u16string::npos && s + 1 < value.size()) items = static_cast<long long>(s) - 1;
      }
      if (items != static_cast<long long>(info->values.size())) {
        // A value that does not fit the model: the default, and its clients re-derived.
        state->SetValue(info->default_value);
        std::vector<std::u16string> clients;
        info->GetClients(clients);
        for (const auto& client : clients) store_.AdjustState(client, 1);
        continue;
      }
    }
    state->SetValue(value);
  }
  std::memset(area.data(), 0, area.size());
  return 1;
}
