// The address-book viewer's steps of the demo (viewer.cpp).
#pragma once

namespace demo {

// Destination selection: a simulated device with a small address book as device 0 of the
// discovery list, "abviewer.dll" opened for `printer` with the result file "FaxData" in the
// demo user's fax folder; the device book fetched over SNMP, two fax numbers and an e-mail
// address chosen, Selection, OK; the rows, the result file and two pictures.
void RunViewerSelectionStep(const char* printer);
// Browse mode with the vCard components registered: a CSV import, two contacts dropped onto a
// private group, the splitter bar moved, the private book exported to CSV and one contact to
// vCard; what each left and two pictures.
void RunViewerBrowseStep();

}  // namespace demo
