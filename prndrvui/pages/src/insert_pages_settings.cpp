// The Insert Pages dialog's view of the settings engine: model items, stored states, the paper
// source observer, and the Finishing and Paper Handling handlers.
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/observers.h"
#include "prnengine/state.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"
#include "prnpages/insert_pages.h"

namespace insert_pages {
namespace {

// Answers the dialog's questions by looking up data, states, observers and page handlers through
// the mediator, with control numbers turned into decimal text as keys. Nothing is cached between
// calls, so an answer reflects the engine as it is at that moment. When a lookup finds nothing,
// the reading methods return a failure value and the writing ones leave the engine unchanged.
constexpr int kSourceControl = 19825, kPagesText = 18105, kFinishingPage = 153, kPaperHandlingPage = 124;
constexpr int kTwoSidedLayout = 1003, kTwoSided = 2124;

class MediatorInsertPagesSettings : public InsertPagesSettings {
 public:
  explicit MediatorInsertPagesSettings(CMediator* m) : m_(m) {}

  bool Items(int control_id, std::vector<ModelItem>& items) const override {
    // Cleared before the lookup, so a false result leaves an empty list and not the items of an
    // earlier control.
    items.clear();
    CPalDataLayer* data = m_->GetDataLayer();
    CPalControlInfo* info = data ? data->GetControlInfo(DecimalText(control_id)) : nullptr;
    if (!info) return false;
    for (const CPalControlValues& v : info->values) items.push_back({ParseDecimal(v.label), ParseDecimal(v.value)});
    return true;
  }

  bool StateValue(int control_id, std::u16string& value) const override {
    CState* s = m_->GetState(DecimalText(control_id));
    if (!s) return false;
    value = s->Value();
    return true;
  }

  int SourceValueOf(const std::u16string& state_value) const override {
    auto* combo = dynamic_cast<COComboBox*>(m_->FindObserver(DecimalText(kSourceControl)));
    CState* stored = m_->GetState(DecimalText(kSourceControl));
    if (!combo || !stored) return 0;
    // The combo translates a state and not a bare string, so a clone carries the value and the
    // stored state stays unchanged.
    std::unique_ptr<CState> probe = stored->Clone();
    probe->SetValue(state_value);
    return combo->ValueFromState(probe.get());
  }

  // Gives -1 without a Finishing handler, 1 when all three conditions hold and 0 otherwise; a
  // missing layout state counts as 0.
  int TwoSidedInsertsAllowed() const override {
    CInterfaceHandler* h = m_->GetInterfaceHandler(kFinishingPage);
    if (!h) return -1;
    CState* layout = m_->GetState(DecimalText(kTwoSidedLayout));
    const bool enabled = layout && !layout->Value().empty() && layout->Value()[0] == u'E';
    return h->GetListValue(kTwoSidedLayout) != 0 && h->GetCheck(kTwoSided) == 1 && enabled ? 1 : 0;
  }

  void ApplyInsertPagesCheck() override {
    if (auto* h = dynamic_cast<CPaperHandlingInterfaceHandler*>(m_->GetInterfaceHandler(kPaperHandlingPage)))
      h->ApplyInsertPagesCheck();
  }

  void StorePagesText(const std::u16string& text) override {
    CObserver* o = m_->FindObserver(DecimalText(kPagesText));
    CState* s = o ? o->CreateStateFromControl() : nullptr;
    if (!s) return;
    // Keeps the first character of the current value as a prefix: "E1-3" with the new text "5,7"
    // becomes "E5,7".
    s->SetValue(s->GetValue().substr(0, 1) + text);
    // The store call takes only the observer, so the observer must have the new state first; the
    // rules run last, on what was stored.
    o->Update(s, 0);
    m_->GetStateStore().StoreObserverState(*o);
    m_->GetStateStore().ApplyRules(*o, 1);
  }

 private:
  // Borrowed and not freed here, so the mediator must outlive this object.
  CMediator* m_;
};

}  // namespace

// Returns null without a context or mediator, so the caller must test the result.
std::unique_ptr<InsertPagesSettings> MediatorSettings(UIContext* context) {
  if (!context || !context->Mediator) return nullptr;
  return std::make_unique<MediatorInsertPagesSettings>(context->Mediator);
}

}  // namespace insert_pages
