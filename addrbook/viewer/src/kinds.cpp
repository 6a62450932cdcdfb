/*
 * Decides whether fax, e-mail and selection are offered for the launch printer, and sets the
 * toolbar to match. OfferDeviceKinds finds the device's address, opens a channel and passes it to
 * CheckDestinationKinds, which reads the object identifier first and then only the values that
 * family needs. When no address is found everything stays offered; when the channel or the
 * identifier fails, nothing is.
 */
#include "kinds.h"

#include "address.h"
#include "entry.h"
#include "language.h"
#include "settings.h"
#include "window.h"

namespace abviewer {

namespace {

constexpr DestinationKinds kNone{0, 0, 0};

}  // namespace

DestinationKinds CheckDestinationKinds(DeviceChannel* channel) {
  if (!channel || channel->TargetText().empty()) return kNone;
  WriteTimeOut(0);
  channel->SetTimeout(ReadTimeOut());
  // One GET; a failure is logged.
  auto get = [channel](const char* oid) {
    Answer a = channel->Get(oid, false);
    if (a.status != 0) WriteSnmpLogLine("snmp.get", oid, a.status);
    return a;
  };
  // An answer without an integer becomes -1, which passes neither the test for 3 nor the test for
  // more than 0.
  auto value = [](const Answer& a) { return a.has_integer ? a.integer : -1; };

  const Answer id = get(oids::kSysObjectId);
  if (id.status != 0) return kNone;
  DestinationKinds kinds;
  // In this family only fax depends on a board; mail and selection keep their initial 1.
  if (InFamily(id.printable, {"1.3.6.1.4.1.7261.2.3.14"})) {
    const Answer fax = get(oids::kBoard11);
    kinds.fax = fax.status == 0 && value(fax) == 3;
    return kinds;
  }
  if (!InFamily(id.printable, {"1.3.6.1.4.1.7261.2.3.15", "1.3.6.1.4.1.7261.2.3.16"})) return kinds;

  // E-mail needs the first board or a count of 33, and the second board or a count of 34;
  // a device that cannot tell offers nothing.
  bool first = false;
  const Answer board30 = get(oids::kBoard30);
  if (board30.status != 0) return kNone;
  first = value(board30) == 3;
  // The count is asked for only when the board did not settle the matter. With board 30 at 2,
  // count 33 at 1 and board 12 at 3, mail is offered and count 34 is never read.
  if (!first) {
    const Answer count33 = get(oids::kCount33);
    if (count33.status != 0) return kNone;
    first = value(count33) > 0;
  }
  kinds.mail = 0;
  if (first) {
    const Answer board12 = get(oids::kBoard12);
    if (board12.status != 0) return kNone;
    if (value(board12) == 3) {
      kinds.mail = 1;
    } else {
      const Answer count34 = get(oids::kCount34);
      if (count34.status != 0) return kNone;
      kinds.mail = value(count34) > 0;
    }
  }
  // Unlike the reads for mail, a failure here withdraws fax alone and leaves the mail result
  // standing.
  const Answer fax = get(oids::kBoard11);
  kinds.fax = fax.status == 0 && value(fax) == 3;
  if (!kinds.fax && !kinds.mail) kinds.selection = 0;
  return kinds;
}

void CAddressViewerDlg::OfferDeviceKinds() {
  char address[kDeviceAddressBytes] = {};
  DestinationKinds kinds;
  if (FindDeviceAddress(LaunchSettings().szPrinterName, address)) {
    auto channel = OpenDeviceChannel(address);
    if (!channel) ViewerMessage(text::kNoSocket);
    // A null channel is passed on after the message and turns all three kinds off.
    kinds = CheckDestinationKinds(channel.get());
  }
  fax_allowed_ = kinds.fax;
  mail_allowed_ = kinds.mail;
  selection_allowed_ = kinds.selection;
  CToolBarCtrl& buttons = toolbar_.GetToolBarCtrl();
  buttons.EnableButton(kSelectFaxCommand, kinds.fax);
  buttons.EnableButton(kSelectMailCommand, kinds.mail);
  buttons.EnableButton(kSelectionCommand, kinds.selection);
}

}  // namespace abviewer
