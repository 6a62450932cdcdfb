// What the driver's mediator services hand the settings engine: the driver base's device-mode
// and context operations, and the print-ticket pieces the conversions need.
#include <cstring>

#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnhandlers/snapshot.h"

namespace {

constexpr char16_t kSchemaInstance[] = u"http://www.w3.org/2001/XMLSchema-instance";
constexpr char16_t kSchema[] = u"http://www.w3.org/2001/XMLSchema";

// The prefix the document element declares for `uri`, declaring `wanted` when there is none.
std::u16string PrefixFor(plat::xml::Node root, std::u16string_view uri, std::u16string_view wanted) {
  for (const plat::xml::Node& a : root.attributes()) {
    const std::u16string name = a.nodeName();
    if (name.rfind(u"xmlns:", 0) == 0 && a.text() == uri) return name.substr(6);
  }
  root.setAttribute(u"xmlns:" + std::u16string(wanted), uri);
  return std::u16string(wanted);
}

}  // namespace

UIContext* CDriverMediatorServices::CreateUIContext(HANDLE printer, HANDLE printer2, DEVMODEW* public_part,
                                                    BYTE* private_part, CMediator* mediator) {
  return ::CreateUIContext(printer, printer2, public_part, private_part, mediator);
}
void CDriverMediatorServices::FreeUIContext(UIContext* context) { ::FreeUIContext(context); }
std::uint32_t CDriverMediatorServices::ComputePrivateChecksum(const BYTE* private_part) {
  return ::ComputePrivateChecksum(private_part);
}
int CDriverMediatorServices::ValidatePublicDevmode(DEVMODEW* dm, CMediator* mediator) {
  return ::ValidatePublicDevmode(dm, mediator);
}
int CDriverMediatorServices::ValidatePrivateDevmode(HANDLE printer, const BYTE* private_part) {
  return ::ValidatePrivateDevmode(printer, private_part);
}
int CDriverMediatorServices::GetCurrentOrDefaultDevmode(HANDLE printer, DEVMODEW* public_out, BYTE* private_out,
                                                        CMediator* mediator) {
  return ::GetCurrentOrDefaultDevmode(printer, public_out, private_out, mediator);
}
void CDriverMediatorServices::WritePjlAreaPrefix(BYTE* area) { ::WritePjlAreaPrefix(area); }
std::u16string CDriverMediatorServices::GetUserWorkFolder(HANDLE printer) {
  WCHAR folder[260] = {};
  if (!::GetUserWorkFolder(folder, printer)) return {};
  return std::u16string(plat::U16View(folder));
}
int CDriverMediatorServices::AppendControlStateToDevmode(UIContext* context, int control_id) {
  return ::AppendControlStateToDevmode(context, control_id);
}
void CDriverMediatorServices::ResetDevmodeStateSnapshot(UIContext* context) { ::ResetDevmodeStateSnapshot(context); }
void CDriverMediatorServices::DisableDeviceOptionControls(UIContext* context) {
  ::DisableDeviceOptionControls(context);
}
int CDriverMediatorServices::OpenDeviceOptionsXml(HANDLE printer, HMODULE* library, CMediator* mediator) {
  return ::OpenDeviceOptionsXml(printer, library, mediator);
}

std::optional<std::u16string> CDriverMediatorServices::Base64Encode(plat::xml::Document, const BYTE* bytes,
                                                                    std::size_t size) {
  const std::string text = ::Base64Encode(bytes, static_cast<std::uint32_t>(size));
  return std::u16string(text.begin(), text.end());
}

std::optional<std::vector<BYTE>> CDriverMediatorServices::Base64Decode(plat::xml::Document, std::string_view text) {
  return ::Base64Decode(text);
}

HRESULT CDriverMediatorServices::CreateParameterInit(plat::xml::Document doc, std::u16string_view prefix,
                                                     std::u16string_view name, std::u16string_view type,
                                                     std::u16string_view value, plat::xml::Node* parameter_ref,
                                                     plat::xml::Node* parameter_init) {
  if (!parameter_init) return E_POINTER;
  plat::xml::Node root = doc.documentElement();
  if (!root) return E_FAIL;
  // The framework namespace and its prefix are those of the ticket's document element.
  const std::u16string framework = root.namespaceURI();
  const std::u16string p = root.prefix().empty() ? std::u16string() : root.prefix() + u":";
  const std::u16string xsi = PrefixFor(root, kSchemaInstance, u"xsi");
  const std::u16string xsd = PrefixFor(root, kSchema, u"xsd");
  const std::u16string full_name = std::u16string(prefix) + std::u16string(name);
  plat::xml::Node init = doc.createNode(plat::xml::NodeType::Element, p + u"ParameterInit", framework);
  plat::xml::Node v = doc.createNode(plat::xml::NodeType::Element, p + u"Value", framework);
  plat::xml::Node type_attribute = doc.createNode(plat::xml::NodeType::Attribute, xsi + u":type", kSchemaInstance);
  if (!init || !v || !type_attribute) return E_FAIL;
  init.setAttribute(u"name", full_name);
  type_attribute.put_text(xsd + u":" + std::u16string(type));
  v.setAttributeNode(type_attribute);
  v.put_text(value);
  init.appendChild(v);
  if (parameter_ref) {
    *parameter_ref = doc.createNode(plat::xml::NodeType::Element, p + u"ParameterRef", framework);
    if (*parameter_ref) parameter_ref->setAttribute(u"name", full_name);
  }
  *parameter_init = init;
  return S_OK;
}

void ResetDevmodeStateSnapshot(UIContext* context) {
  if (!context || !context->Mediator || !context->PrivateDevmode) return;
  CMediator* m = context->Mediator;
  for (int i = 0; i < m->HandlerCount(); ++i)
    if (CInterfaceHandler* h = m->Handler(i)) h->SaveToDevmode();
  auto area = PrivateDevmode(context->PrivateDevmode).ControlSnapshot();
  std::memset(area.data(), 0, area.size());
  for (int id : {18050, 1003, 2124}) AppendControlStateToDevmode(context, id);
}
