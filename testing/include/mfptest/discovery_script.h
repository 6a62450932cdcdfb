// What tests share to answer the shipped discovery dialog as a person does: its ids, a search
// over IPv4 that begins at once, and a row chosen by the device's name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <plat/unicode.h>
#include <plat/testing/automation.h>

namespace mfptest::discovery {

inline constexpr WORD kDiscoveryDialog = 15010, kSettingsDialog = 15011;
inline constexpr int kStart = 301, kDeviceList = 1022, kAdvanced = 3, kIpv6 = 3006;

// The next discovery dialog searches over IPv4 only (IPv6 unticked in its settings, Start
// pressed twice so that the search begins at once), then runs `then`.
inline void ExpectSearch(plat::automation::Session& session,
                         std::function<void(plat::automation::DialogDriver&)> then) {
  session.ExpectDialog(kDiscoveryDialog, [then](plat::automation::DialogDriver& d) {
    d.Click(kAdvanced);
    d.Click(kStart);
    d.Click(kStart);
    then(d);
  });
  session.ExpectDialog(kSettingsDialog, [](plat::automation::DialogDriver& s) {
    s.SetChecked(kIpv6, false);
    s.Ok();
  });
}

// The row of the device list whose name is `name` (-1 when none).
inline int RowOf(plat::automation::DialogDriver& d, const std::u16string& name) {
  const auto rows = d.Rows(kDeviceList);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].at(0) == name) return static_cast<int>(i);
  return -1;
}

// Chooses the row whose name is `name`; a failure of the test when there is none.
inline void ChooseRow(plat::automation::DialogDriver& d, const std::u16string& name) {
  const int row = RowOf(d, name);
  if (row < 0) {
    ADD_FAILURE() << "no row " << plat::ToUtf8(name);
    return;
  }
  d.Choose(kDeviceList, row);
}

}  // namespace mfptest::discovery
