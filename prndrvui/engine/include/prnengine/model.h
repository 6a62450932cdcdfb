// The printer model: the data layer read from the model data file, with its tabs, control
// descriptions, printer description, summary tables, staple table, factory watermarks, media
// types and special dependencies.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prnengine/archive.h"
#include "prnengine/table.h"
#include "win/windef.h"

class CSpecialDependency;

// Splits a model comma list: every piece kept, except that the last one is trimmed and
// dropped when empty.
void SplitCommaList(std::u16string_view text, std::vector<std::u16string>& out);

// Nested records read their data directly (no object record); they share this base.
#define ENGINE_MODEL_CLASS(cls) \
  ENGINE_DECLARE_SERIAL(cls)    \
  void Serialize(CArchive& ar) override;

class CPalControlValues : public CObject {
  ENGINE_MODEL_CLASS(CPalControlValues)
  std::u16string label;  // string resource id of the item text
  std::u16string value;  // the item's value number
};

class CPalControlInfo : public CObject {
  ENGINE_MODEL_CLASS(CPalControlInfo)
  void GetClients(std::vector<std::u16string>& out) const { SplitCommaList(client_ids, out); }
  void GetTriggers(std::vector<std::u16string>& out) const { SplitCommaList(trigger_ids, out); }
  void GetCompanionIds(std::vector<std::u16string>& out) const { SplitCommaList(companion_ids, out); }
  void GetCompanionStringIds(std::vector<std::u16string>& out) const { SplitCommaList(companion_string_ids, out); }

  std::u16string id;
  std::u16string type_code;
  std::u16string reserved_text1;
  std::u16string default_value;
  std::int32_t reserved_int1 = 0;
  std::int32_t reserved_int2 = 0;
  std::int32_t read_only = -1;
  std::int32_t value_count = 0;
  std::vector<CPalControlValues> values;
  CPalControlValues reserved_value;
  std::u16string reserved_text2;
  std::u16string client_ids;
  std::u16string trigger_ids;
  std::u16string print_ticket_names;
  std::optional<std::u16string> table_text;  // released (empty optional) after linking
  std::u16string companion_ids;
  std::u16string companion_string_ids;
  std::int32_t reserved_int3 = 0;
  std::int32_t profile_flag = 0;
  std::u16string minimum;
  std::u16string maximum;
  CTable table;
};

class CPalGUITabInfo : public CObject {
  ENGINE_MODEL_CLASS(CPalGUITabInfo)
  CPalControlInfo* FindControl(std::u16string_view id);
  std::vector<std::unique_ptr<CPalControlInfo>> controls;
  std::int32_t control_count = 0;
  std::u16string id;
  std::u16string name;
};

class CPalDialogInfo : public CObject {
  ENGINE_MODEL_CLASS(CPalDialogInfo)
  std::u16string text;
};

class CPaperDimensionInfo : public CObject {
  ENGINE_MODEL_CLASS(CPaperDimensionInfo)
  std::int32_t name_id = 0;
  std::int32_t paper_id = 0;
  std::u16string name_text;
  std::int32_t width_tenth_mm = 0;
  std::int32_t length_tenth_mm = 0;
  std::int32_t width_dots = 0;
  std::int32_t length_dots = 0;
  std::int32_t left_margin_dots = 0;
  std::int32_t right_margin_dots = 0;
  std::int32_t top_margin_dots = 0;
  std::int32_t bottom_margin_dots = 0;
};

class CPaperSizeHandler : public CObject {
  ENGINE_MODEL_CLASS(CPaperSizeHandler)
  int GetCount() const { return static_cast<int>(papers.size()); }
  CPaperDimensionInfo& GetPaper(int index) { return *papers.at(static_cast<std::size_t>(index)); }
  CPaperDimensionInfo* FindPaper(int paper_id);
  std::u16string GetResolutionKey() const { return key; }
  std::u16string key;
  std::vector<std::unique_ptr<CPaperDimensionInfo>> papers;
};

class CGeneralPrinterInfo : public CObject {
  ENGINE_MODEL_CLASS(CGeneralPrinterInfo)
  std::u16string text1, text2;
  std::int32_t model_setting = 0;
  std::u16string text3, text4;
};

class CCapabilityInfo : public CObject {
  ENGINE_MODEL_CLASS(CCapabilityInfo)
  std::int32_t reserved1 = 0;
  std::int32_t max_copies = 0;
  std::u16string reserved_text;
  std::int32_t colour = 0;  // 1: colour model
  std::int32_t reserved5 = 0, reserved6 = 0, reserved7 = 0;
  std::int32_t list_count = 0;
  std::vector<std::int32_t> reserved_list;
};

class CPrinterFileInfo : public CObject {
  ENGINE_MODEL_CLASS(CPrinterFileInfo)
  std::u16string GetJobMonitorDll() const { return names[1]; }
  std::u16string GetAccountingDll() const { return names[2]; }
  std::u16string GetDateTimeDll() const { return names[3]; }
  std::u16string GetAddressDll() const { return names[4]; }
  std::u16string GetHelpFileName() const { return names[5]; }
  std::u16string names[7];
};

class CMiscPrinterInfo : public CObject {
  ENGINE_MODEL_CLASS(CMiscPrinterInfo)
  std::u16string GetModelCode() const { return family_code; }
  std::u16string family_code;
  std::u16string second_text;
};

class CPalPrinterInfoData : public CObject {
  ENGINE_MODEL_CLASS(CPalPrinterInfoData)
  CPaperSizeHandler* FindPaperSizeHandler(std::u16string_view key);
  std::int32_t paper_table_count = 0;
  std::vector<std::unique_ptr<CPaperSizeHandler>> paper_tables;
  CGeneralPrinterInfo general;
  CCapabilityInfo capability;
  CPrinterFileInfo files;
  CMiscPrinterInfo misc;
};

class CControlTextPreviewInfo : public CObject {
  ENGINE_MODEL_CLASS(CControlTextPreviewInfo)
  std::int32_t GetControlId() const { return control_id; }
  std::int32_t GetLabelId() const { return label_id; }
  std::int32_t GetSecondLabelId() const { return second_label_id; }
  std::u16string GetText() const { return text; }
  std::int32_t control_id = 0, label_id = 0, second_label_id = 0;
  std::u16string text;
};

class CTabTextPreviewInfo : public CObject {
  ENGINE_MODEL_CLASS(CTabTextPreviewInfo)
  CControlTextPreviewInfo& GetControl(int index) { return *entries.at(static_cast<std::size_t>(index)); }
  CControlTextPreviewInfo* FindControl(std::int32_t control_id);
  std::int32_t entry_count = 0;
  std::int32_t reserved = 0;
  std::int32_t heading_id = 0;
  std::u16string reserved_text;
  std::vector<std::unique_ptr<CControlTextPreviewInfo>> entries;
};

class CPalTextPreviewInfo : public CObject {
  ENGINE_MODEL_CLASS(CPalTextPreviewInfo)
  CTabTextPreviewInfo& GetTab(int index) { return *tabs.at(static_cast<std::size_t>(index)); }
  std::int32_t tab_count = 0;
  std::vector<std::unique_ptr<CTabTextPreviewInfo>> tabs;
};

class CDefaultWatermarkInfo : public CObject {
  ENGINE_MODEL_CLASS(CDefaultWatermarkInfo)
  int GetListSize() const { return count + 2; }
  int GetCaptionId(int i) const { return Get(i, 0); }
  int GetFaceId(int i) const { return Get(i, 1); }
  int GetStyleId(int i) const { return Get(i, 2); }
  int GetPointSize(int i) const { return Get(i, 3); }
  int GetColor(int i) const { return Get(i, 4); }
  int GetAngle(int i) const { return Get(i, 5); }
  int GetOutline(int i) const { return Get(i, 6); }
  int GetTransparency(int i) const { return Get(i, 7); }
  int GetPositionX(int i) const { return Get(i, 8); }
  int GetPositionY(int i) const { return Get(i, 9); }
  int GetMetric(int i) const { return Get(i, 10); }
  int GetRendererValue(int i) const { return Get(i, 11); }
  int Get(int index, int value) const {
    return values.at(static_cast<std::size_t>(index) * 12 + static_cast<std::size_t>(value));
  }
  std::int32_t count = -1;
  std::vector<std::int32_t> values;  // 12 per watermark
};

// Colour of a factory watermark's colour id; false for an id outside the table.
bool WatermarkColour(int colour_id, BYTE& red, BYTE& green, BYTE& blue);
// Style id as the watermark editor reads it: 4318 to 4320, any other id gives 4321.
int WatermarkStyle(int style_id);

class CStaplePJLInfo : public CObject {
  ENGINE_MODEL_CLASS(CStaplePJLInfo)
  struct Entry {
    BYTE first[10];
    BYTE second[10];
  };
  enum { kPortraitCodes, kPortraitHigh, kLandscapeCodes, kLandscapeHigh };
  int FindIndex(int paper_id) const;
  std::int32_t row_count = 0;
  std::vector<Entry> rows[4];  // [entry][row]
  std::vector<std::int32_t> paper_ids;
};

class CMediaTypeInfo : public CObject {
  ENGINE_MODEL_CLASS(CMediaTypeInfo)
  int GetCount() const { return count; }
  std::u16string GetName(int index) const { return names.at(static_cast<std::size_t>(index)); }
  std::int32_t count = -1;
  std::vector<std::u16string> first_texts;
  std::vector<std::u16string> names;
};

class CPalDataLayer : public CObject {
  ENGINE_MODEL_CLASS(CPalDataLayer)
  CPalDataLayer();
  ~CPalDataLayer() override;

  // Reads the file at a Windows path through the platform's file calls, sharing reading and
  // writing; 1 when it was read whole. A file that cannot be opened gives 0 and changes nothing; a damaged one gives 0
  // and leaves the construction defaults (LoadError() says why).
  int LoadFromFile(const std::u16string& path);
  // Reads a whole model from bytes; same results as LoadFromFile.
  int LoadFromBytes(const std::uint8_t* data, std::size_t size);
  const std::optional<CArchiveException>& LoadError() const { return load_error_; }
  void LinkDecisionTables();
  // A control's table read from its text when it is first asked for instead of all at once
  // (a mediator without pages evaluates few rules, if any).
  void LinkDecisionTablesOnUse() { link_tables_on_use_ = true; }

  CPalGUITabInfo* GetTabInfo(std::u16string_view id);
  int GetTabId(int index) const;  // 0 for an index outside the tabs
  CPalControlInfo* GetControlInfo(std::u16string_view id);
  std::u16string GetControlTypeCode(std::u16string_view id);
  CTable* GetControlTable(std::u16string_view id);
  std::u16string GetControlValueText(std::u16string_view id, int value);
  CSpecialDependency* FindDependency(std::u16string_view name);

  CPalPrinterInfoData& GetPrinterInfo() { return printer; }
  CGeneralPrinterInfo& GetGeneralPrinterInfo() { return printer.general; }
  CCapabilityInfo& GetCapabilityInfo() { return printer.capability; }
  CPrinterFileInfo& GetPrinterFileInfo() { return printer.files; }
  CMiscPrinterInfo& GetMiscPrinterInfo() { return printer.misc; }
  CPaperSizeHandler* GetPaperSizeHandler(std::u16string_view key);
  CStaplePJLInfo* GetStaplePJLInfo() { return staple.get(); }
  CMediaTypeInfo& GetMediaTypeInfo() { return media; }
  CPalTextPreviewInfo& GetTextPreviewInfo() { return summary; }
  CDefaultWatermarkInfo& GetDefaultWatermarkInfo() { return *watermarks; }

  // Message shown for a lookup of a control the model lacks ("Control with ID %d does not
  // exist."); the mediator routes it to a message box.
  std::function<void(const std::u16string&)> message_sink;

  HWND owner_window = nullptr;
  HMODULE resource_library = nullptr;
  std::map<std::u16string, ModelPtr<CSpecialDependency>> dependencies;  // borrowed from the store
  std::int32_t tab_count = 0;
  std::u16string file_path;
  std::u16string titles[3];
  CPalPrinterInfoData printer;
  CPalTextPreviewInfo summary;
  std::vector<std::unique_ptr<CPalGUITabInfo>> tabs;
  std::unique_ptr<CDefaultWatermarkInfo> watermarks;
  std::unique_ptr<CStaplePJLInfo> staple;
  CMediaTypeInfo media;

 private:
  void ResetToDefaults();
  std::optional<CArchiveException> load_error_;
  bool link_tables_on_use_ = false;
  // Owns every object the file's object records made (rows, cells, states, dependencies);
  // the tables and the map above only borrow them, so that an object the file names from
  // several places is one object, freed once.
  CObjectStore objects_;
};
