// The handler loops and the conversions between device modes and print tickets. The whole
// device mode travels in the ticket as the base64 parameter "vrel:PageDevmodeSnapshot".
#include <algorithm>
#include <cstring>

#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "win/memoryapi.h"
#include "win/winnls.h"

namespace {

// On output the node with this generated name is swapped for one under "vrel:". On input only the
// "vrel:" name below is looked up, so a ticket that still has the ns0000 node is converted from
// the base device mode and the handlers alone.
constexpr char16_t kGeneratedSnapshot[] = u"psf:PrintTicket/psf:ParameterInit[@name='ns0000:PageDevmodeSnapshot']";
constexpr char16_t kSnapshotValue[] = u"psf:PrintTicket/psf:ParameterInit[@name='vrel:PageDevmodeSnapshot']/psf:Value";
constexpr char16_t kPrivatePrefix[] = u"vrel:";
constexpr char16_t kSnapshotName[] = u"PageDevmodeSnapshot";
constexpr char kTrailer[] = "@PJL EOJ\r\n";

// A zero-filled block of the process heap, wiped and freed unless released.
class HeapBlock {
 public:
  // HeapAlloc returns null on failure instead of throwing, so callers test the block before use.
  // The zero fill matters too: a short ticket snapshot copied into a block leaves a tail of zeros.
  explicit HeapBlock(std::size_t size)
      : p_(static_cast<BYTE*>(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size))), size_(size) {}
  ~HeapBlock() {
    if (!p_) return;
    // A plain memset just before the free could be optimised away. These blocks can hold device
    // mode passwords.
    explicit_bzero(p_, size_);
    ::HeapFree(::GetProcessHeap(), 0, p_);
  }
  // A copy would free the same block twice.
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  BYTE* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands ownership to the caller, who must free the block with HeapFree. The destructor then sees
  // null and neither wipes nor frees.
  BYTE* release() { return std::exchange(p_, nullptr); }

 private:
  BYTE* p_;
  std::size_t size_;
};

// True when the device mode's own sizes say it holds a whole public and private part.
bool HoldsWholeDevmode(const DEVMODEW* dm) {
  // Larger sizes pass as well. Only the two fields are read, so the caller must pass a block that
  // really has that many bytes.
  return dm && dm->dmSize >= kPublicDevmodeSize && dm->dmDriverExtra >= kPrivateDevmodeSize;
}

// The context frees itself through the services at the end of the scope.
struct ContextScope {
  CMediatorServices& services;
  UIContext* context;
  // This also runs on the early returns taken when the context could not be created, so
  // FreeUIContext is then called with null.
  ~ContextScope() { services.FreeUIContext(context); }
};

// True when `path` names a file directly in `folder` (compared without regard to case).
bool InFolder(std::u16string_view path, std::u16string_view folder) {
  if (folder.empty() || path.size() <= folder.size() + 1) return false;
  // Only ASCII letters are folded; accented letters must match exactly.
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  for (std::size_t i = 0; i < folder.size(); ++i)
    if (upper(path[i]) != upper(folder[i])) return false;
  std::size_t at = folder.size();
  if (folder.back() != u'\\') {
    // Without this test "C:\workshop\a.bin" would count as lying in "C:\work". For "C:\work\a.bin"
    // the backslash is at index 7 and the name is "a.bin".
    if (path[at] != u'\\') return false;
    ++at;
  }
  const std::u16string_view name = path.substr(at);
  // A further separator would lead into another folder, and a colon could name a drive or a
  // stream, so "sub\a.bin" and "a.bin:x" both fail.
  return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

}  // namespace

// ---- handler loops

void CMediator::AttachContext(UIContext* context) {
  // Slots are null for tabs whose page id has no handler, so each loop over handlers_ has to test
  // them.
  for (auto& h : handlers_)
    if (h) h->SetUIContext(context);
}

void CMediator::LoadFromDevmode(UIContext* context) {
  for (auto& h : handlers_)
    if (h) {
      h->SetUIContext(context);
      h->LoadFromDevmode();
    }
}

// Works on a fresh set of handlers and drops it afterwards. On return handlers_ is empty: earlier
// handler pointers dangle, and the other loops do nothing until CreateInterfaceHandlers runs
// again.
int CMediator::SaveToDevmode(UIContext* context) {
  if (!CreateInterfaceHandlers()) return 0;
  for (auto& h : handlers_)
    if (h) {
      h->SetUIContext(context);
      h->SaveToDevmode();
    }
  DeleteInterfaceHandlers();
  return 1;
}

// ---- conversions

int CMediator::DevmodeToPrintTicket(const DEVMODEW* dm, plat::xml::Document ticket, HANDLE printer) {
  if (!HoldsWholeDevmode(dm) || !ticket) return 0;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(dm);
  // The context takes writable pointers while dm is const, so the handlers work on these copies.
  HeapBlock public_copy(kPublicDevmodeSize), private_copy(kPrivateDevmodeSize);
  if (!public_copy || !private_copy) return 0;
  std::memcpy(public_copy.get(), bytes, kPublicDevmodeSize);
  // The private part starts where dmSize says the public part ends.
  std::memcpy(private_copy.get(), bytes + dm->dmSize, kPrivateDevmodeSize);
  ContextScope scope{*services_,
                     services_->CreateUIContext(printer, printer, reinterpret_cast<DEVMODEW*>(public_copy.get()),
                                                private_copy.get(), this)};
  if (!scope.context) return 0;
  // The query below still matches after this, because ns0000 there is text inside a name
  // attribute, not a prefix that XPath has to resolve. From here on a return of 0 can leave the
  // ticket changed.
  if (plat::xml::Node root = ticket.documentElement()) root.removeAttribute(u"xmlns:ns0000");
  plat::xml::Node generated;
  if (ticket.selectSingleNode(kGeneratedSnapshot, &generated) == S_OK && generated) {
    HeapBlock snapshot(kDevmodeSize);
    if (!snapshot) return 0;
    std::memcpy(snapshot.get(), bytes, kDevmodeSize);
    // The passwords never travel in a ticket.
    PrivateDevmode pd(snapshot.get() + kPublicDevmodeSize);
    // Only the snapshot copy is cleared, and this has to come before the encoding; the caller's dm
    // keeps its passwords.
    pd.PrivatePassword().Clear();
    pd.BoxPassword().Clear();
    std::optional<std::u16string> text = services_->Base64Encode(ticket, snapshot.get(), kDevmodeSize);
    if (!text) return 0;
    plat::xml::Node ref, init;
    if (FAILED(services_->CreateParameterInit(ticket, kPrivatePrefix, kSnapshotName, u"string", *text, &ref, &init)) ||
        !init)
      return 0;
    // Replacing the node in place keeps it under the same parent, where kSnapshotValue expects it
    // on the way back.
    if (FAILED(generated.parentNode().replaceChild(init, generated))) return 0;
  }
  // The context is freed when this method returns, so the handlers need a new one before their
  // next use.
  AttachContext(scope.context);
  for (auto& h : handlers_)
    if (h) h->DevmodeToPrintTicket(ticket);
  return 1;
}

// Starts from a copy of base, lays the ticket's snapshot over it if there is one, then lets the
// handlers apply the ticket's own settings. On success *out is a process heap block that the
// caller must wipe and free; on a return of 0 neither *out nor *size is written.
int CMediator::PrintTicketToDevmode(plat::xml::Document ticket, const DEVMODEW* base, DEVMODEW** out, ULONG* size,
                                    HANDLE printer) {
  if (!HoldsWholeDevmode(base) || !ticket || !out || !size) return 0;
  HeapBlock dm(kDevmodeSize);
  if (!dm) return 0;
  std::memcpy(dm.get(), base, kDevmodeSize);
  bool laid = false;
  plat::xml::Node value;
  if (ticket.selectSingleNode(kSnapshotValue, &value) == S_OK && value) {
    const std::u16string text = value.nodeTypedValue();
    std::string ansi;
    // WideCharToMultiByte treats a length of zero as an error, so empty text skips it. The first
    // call only measures; with an explicit length, no terminator is counted.
    if (!text.empty()) {
      const int n =
          ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
      ansi.assign(static_cast<std::size_t>(std::max(n, 0)), '\0');
      if (n > 0)
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), n, nullptr, nullptr);
    }
    std::optional<std::vector<BYTE>> decoded = services_->Base64Decode(ticket, ansi);
    HeapBlock snapshot(kDevmodeSize);
    if (!decoded || !snapshot) return 0;
    if (!decoded->empty()) {
      // A longer snapshot is cut and a shorter one leaves zeros, not bytes of the base. If nothing
      // was decoded, dmSize stays 0 and the size check below returns 0.
      std::memcpy(snapshot.get(), decoded->data(), std::min(decoded->size(), kDevmodeSize));
      explicit_bzero(decoded->data(), decoded->size());
    }
    // Tickets carry no passwords: password fields the snapshot holds empty keep those of the
    // base device mode.
    PrivateDevmode laid_part(snapshot.get() + kPublicDevmodeSize);
    ConstPrivateDevmode base_part(dm.get() + kPublicDevmodeSize);
    const std::size_t laid_size = decoded->size();
    // Tells whether the decoded bytes reach the end of a field. BoxPassword has 10 units, or 20
    // bytes, so the snapshot must hold at least 220 + offset + 20 bytes. A field past the end
    // reads as empty only because of the zero fill, and is then not taken from the base.
    auto covers = [&](std::size_t offset, std::size_t chars) {
      return laid_size >= kPublicDevmodeSize + offset + chars * sizeof(char16_t);
    };
    // A password that the snapshot does carry wins over the base's.
    if (covers(PrivateDevmode::kPrivatePassword, 126) && laid_part.PrivatePassword().Get().empty())
      laid_part.PrivatePassword().Set(base_part.PrivatePassword().Get());
    if (covers(PrivateDevmode::kBoxPassword, 10) && laid_part.BoxPassword().Get().empty())
      laid_part.BoxPassword().Set(base_part.BoxPassword().Get());
    // Replaces the public part as well, so the base must already have given up its passwords
    // above.
    std::memcpy(dm.get(), snapshot.get(), kDevmodeSize);
    laid = true;
  }
  auto* public_part = reinterpret_cast<DEVMODEW*>(dm.get());
  // The private part lies right after the 220-byte public part of the block handed out and
  // fills the rest of it; a device mode that says otherwise would misstate the block.
  if (public_part->dmSize != kPublicDevmodeSize || public_part->dmDriverExtra != kPrivateDevmodeSize) return 0;
  BYTE* private_part = dm.get() + kPublicDevmodeSize;
  {
    // The inner block frees the context before the private part gets its last changes and its
    // checksum.
    ContextScope scope{*services_, services_->CreateUIContext(printer, printer, public_part, private_part, this)};
    if (!scope.context) return 0;
    AttachContext(scope.context);
    for (auto& h : handlers_)
      if (h) h->PrintTicketToDevmode(ticket, printer);
  }
  PrivateDevmode pd(private_part);
  // Runs after the handlers, so it also overrides what they wrote to these fields. Without a
  // snapshot the base's values stay.
  if (laid) {
    // Whatever a ticket carried, the job header and trailer are the driver's own, and the
    // rendered files the kit reads lie in the user's work folder.
    std::memset(pd.JobHeaderArea().data(), 0, pd.JobHeaderArea().size());
    services_->WritePjlAreaPrefix(pd.JobHeaderArea().data());
    std::memset(pd.JobTrailerArea().data(), 0, pd.JobTrailerArea().size());
    // Copies the 10 characters without the terminator; the rest of the area is already zero.
    std::memcpy(pd.JobTrailerArea().data(), kTrailer, sizeof kTrailer - 1);
    const std::u16string folder = services_->GetUserWorkFolder(printer);
    const std::u16string watermark = pd.WatermarkFile().Get();
    // If the work folder comes back empty, InFolder fails for any path and the file is dropped.
    // The flags go with it, so they do not refer to a missing file.
    if (!watermark.empty() && !InFolder(watermark, folder)) {
      pd.WatermarkFile().Clear();
      pd.WatermarkFlags() = 0;
    }
    const std::u16string overlay = pd.OverlayFile().Get();
    if (!overlay.empty() && overlay != u"#" && !InFolder(overlay, folder)) {
      pd.OverlayFile().Clear();
      pd.OverlayMode() = 0;
    }
  }
  // The field lies inside the block being summed, so it is zeroed first to keep the old value out
  // of the result. Later writes to the private part would make the sum stale.
  pd.Checksum() = 0;
  pd.Checksum() = services_->ComputePrivateChecksum(private_part);
  *out = reinterpret_cast<DEVMODEW*>(dm.release());
  *size = kDevmodeSize;
  return 1;
}

// Takes the ticket through a device mode based on the driver defaults, validates both parts,
// settles the control states and writes the result back into the same ticket.
int CMediator::ValidatePrintTicket(plat::xml::Document ticket, HANDLE printer) {
  // Setup drops defaults_ when its device mode cannot be built; the cast then gives null and the
  // method returns 0.
  auto* defaults = dynamic_cast<DriverDefaultRecords*>(defaults_.get());
  HeapBlock start(kDevmodeSize), private_buffer(kPrivateDevmodeSize);
  if (!defaults || !start || !private_buffer) return 0;
  std::memcpy(start.get(), defaults->devmode.bytes.data(), kDevmodeSize);
  DEVMODEW* converted = nullptr;
  ULONG size = 0;
  if (!PrintTicketToDevmode(ticket, reinterpret_cast<DEVMODEW*>(start.get()), &converted, &size, printer)) return 0;
  // The block arrives as a bare pointer, so this wipes and frees it on each return path below. It
  // is declared before the context scope, so the context goes first.
  struct Owned {
    DEVMODEW* dm;
    ~Owned() {
      explicit_bzero(dm, kDevmodeSize);
      ::HeapFree(::GetProcessHeap(), 0, dm);
    }
  } owned{converted};
  BYTE* bytes = reinterpret_cast<BYTE*>(converted);
  if (!services_->ValidatePublicDevmode(converted, this)) return 0;
  std::memcpy(private_buffer.get(), bytes + converted->dmSize,
              std::min<std::size_t>(converted->dmDriverExtra, kPrivateDevmodeSize));
  if (!services_->ValidatePrivateDevmode(printer, private_buffer.get())) return 0;
  {
    ContextScope scope{*services_, services_->CreateUIContext(printer, printer, converted, private_buffer.get(), this)};
    if (!scope.context) return 0;
    // The control snapshot area is set aside and zeroed while the states are loaded and adjusted,
    // then put back. Anything those steps write to it is overwritten.
    auto area = PrivateDevmode(private_buffer.get()).ControlSnapshot();
    BYTE kept[kControlSnapshotSize];
    std::memcpy(kept, area.data(), kControlSnapshotSize);
    std::memset(area.data(), 0, kControlSnapshotSize);
    AttachContext(scope.context);
    LoadFromDevmode(scope.context);
    AdjustAllStates(scope.context);
    services_->ResetDevmodeStateSnapshot(scope.context);
    std::memcpy(area.data(), kept, kControlSnapshotSize);
    // Has to follow the restore, or the device mode would take the temporary contents of the
    // control snapshot area.
    std::memcpy(bytes + kPublicDevmodeSize, private_buffer.get(), kPrivateDevmodeSize);
  }
  return DevmodeToPrintTicket(converted, ticket, printer);
}

// Describes the capabilities for the current or default device mode, with the ticket laid over it
// if one is given. A null pointer and a pointer to a null document both skip that step; the
// handlers get the pointer as it came.
int CMediator::GetPrintCapabilities(HANDLE printer, plat::xml::Document capabilities, plat::xml::Document* ticket) {
  HeapBlock buffer(kDevmodeSize);
  if (!buffer) return 0;
  // Public and private part share one block, the private one right behind, so the buffer can serve
  // as a base for PrintTicketToDevmode.
  services_->GetCurrentOrDefaultDevmode(printer, reinterpret_cast<DEVMODEW*>(buffer.get()),
                                        buffer.get() + kPublicDevmodeSize, this);
  if (ticket && *ticket) {
    DEVMODEW* converted = nullptr;
    ULONG size = 0;
    if (!PrintTicketToDevmode(*ticket, reinterpret_cast<DEVMODEW*>(buffer.get()), &converted, &size, printer)) return 0;
    // The result is copied back so that the code below uses one buffer in both cases; the
    // converted block is then wiped and freed by hand.
    std::memcpy(buffer.get(), converted, kDevmodeSize);
    explicit_bzero(converted, kDevmodeSize);
    ::HeapFree(::GetProcessHeap(), 0, converted);
  }
  ContextScope scope{*services_, services_->CreateUIContext(printer, printer, reinterpret_cast<DEVMODEW*>(buffer.get()),
                                                            buffer.get() + kPublicDevmodeSize, this)};
  if (!scope.context) return 0;
  AttachContext(scope.context);
  LoadFromDevmode(scope.context);
  // Adjusts the states just loaded, so it must come after the load and before the capabilities are
  // written.
  AdjustAllStates(scope.context);
  for (auto& h : handlers_)
    if (h) h->WritePrintCapabilities(capabilities, ticket);
  return 1;
}
