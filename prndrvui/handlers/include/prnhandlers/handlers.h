// The feature handlers: one per settings page of the model, between the page's control states
// and the device mode, the printer data and the print-ticket documents. The mediator creates
// them through CDriverMediatorServices::CreateInterfaceHandler (by page id) and drives them in
// model order; none keeps state of its own.
//
//   CInterfaceHandler* h = mediator.GetInterfaceHandler(101);
//   h->SetUIContext(context);
//   h->LoadFromDevmode();           // device mode -> states
//   h->SetComboValue(18051, 260);   // any control of any page, by id
#pragma once

#include <string>
#include <vector>

#include "prnengine/neighbours.h"

// Page ids that have a handler, in the order of the handler table.
inline constexpr int kHandlerPageIds[] = {101, 102, 104, 106, 107, 109, 120, 121, 122, 124, 149, 153, 155, 158, 159};

// The handler of a page id (the page id is the dialog template of the page); null for any
// other id.
CInterfaceHandler* CreateFeatureHandler(int page_id, CMediator* mediator);

// Basic tab (101): paper sizes, scaling, paper source and type, copies, orientation.
class CBasicInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  BOOL OnEditUpdated(const std::u16string& control_id) override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
  int DynamicIndexToValue(int index, int model_count) override { return index - model_count + 306; }

  // The fit-to-page scale in percent, as decimal text ("100" when it cannot be computed).
  std::u16string GetFitToPageScale() const;
  // The scale edit's stored state gets `text` behind its own enable letter, is pushed into
  // the edit box and stored again, and the rules run for it.
  void SetScaleText(std::u16string_view text);
};

// The pages whose behaviour is the base one until their own code lands: every slot answers
// as the base does.
class CPrnJobIH : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
class CBookletDetailsInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
// Effect tab frame (106): load and save answer 0 and do nothing.
class CEffectBaseIH : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override { return 0; }
  BOOL SaveToDevmode() override { return 0; }
};
class CImageQualityInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
class CConfigurationInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
// Watermark editor (120): slot 2 answers TRUE and does nothing; slot 10 saves the record.
class CWaterMarkInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL SaveToDevmode() override { return TRUE; }
  virtual BOOL SaveToWatermarkRecord() { return TRUE; }
};
class CPSSettingsInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
class CPaperHandlingInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
class COthersInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
class CFinishingInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
class CDrawerSettingsInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};
// PostScript effect panel (158, 159): run-time items are indexes.
class CEffectInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  int DynamicIndexToValue(int index, int model_count) override { return index; }
};
