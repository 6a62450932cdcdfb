// The Insert Pages dialog (template 162): up to 50 inserted sheets, each a page, a print style,
// a paper source and a paper type, edited eight rows at a time and kept in the device mode's
// insert table (private offsets 2540 pages, 2640 styles, 2690 sources, 2790 types) and, as the
// Pages text, in the state of the Paper Handling tab's edit 18105.
//
// Kept apart from the class library: what the dialog reads of the settings engine goes
// through InsertPagesSettings, so this header includes neither the engine's model nor afx.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

struct UIContext;

namespace insert_pages {

inline constexpr int kEntries = 50;
inline constexpr int kRows = 8;
inline constexpr int kScrollMax = 6;
inline constexpr int kHighestPage = 999;

// An item of a control's model description: its display text's string id and its value.
struct ModelItem {
  int string_id = 0;
  int value = 0;
};

// What the dialog reads and writes of the settings engine.
class InsertPagesSettings {
 public:
  virtual ~InsertPagesSettings() = default;
  // The items of a control's description in model order; false when the model lacks it.
  virtual bool Items(int control_id, std::vector<ModelItem>& items) const = 0;
  // A control's stored state value ("E2110"); false when it has none.
  virtual bool StateValue(int control_id, std::u16string& value) const = 0;
  // The model value the paper-source observer (19825) reads from `state_value`; 0 without one.
  virtual int SourceValueOf(const std::u16string& state_value) const = 0;
  // 1 when the Finishing handler allows two-sided inserts, 0 when not, -1 without the handler.
  virtual int TwoSidedInsertsAllowed() const = 0;
  // The Paper Handling handler's rebuild of the insert table from the tab (flag and Pages text).
  virtual void ApplyInsertPagesCheck() = 0;
  // The Pages text into the state of 18105 behind its letter, shown, stored and its rules run.
  virtual void StorePagesText(const std::u16string& text) = 0;
};
// The settings of the context's mediator; null without a context or mediator.
std::unique_ptr<InsertPagesSettings> MediatorSettings(UIContext* context);

// The letter of an entry text replaced: "E" for `enable`, else "D", then `text` after its
// first character.
std::u16string MakeEntryText(std::u16string_view text, bool enable);
// The decimal value of a text's leading digits (0 without any; saturated past 99999).
int LeadingValue(std::u16string_view text);

// The Pages text of the entries as OK writes it: "3, 5b, (7,8)". An entry whose style text is
// not "E0", "E1" or "E2" is left out and its page text becomes "D".
std::u16string PagesTextOfEntries(std::vector<std::u16string>& pages, const std::vector<std::u16string>& styles);

}  // namespace insert_pages

// Registers the dialog's object maker with the sub-dialogs of the pages (template 162); the
// object, one per sheet, is also the context's Insert Pages dialog for the handlers.
void RegisterInsertPagesDialog();
// Runs the dialog modally over the holder page; the dialog's result (-1 when it cannot run).
INT_PTR RunInsertPagesDialog(HWND holder_page, UIContext* context);
