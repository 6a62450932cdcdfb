// Common-control wrappers.
#include "afx/afxcmn.h"

// Registers run-time class data for five common-control wrappers, and fetches a progress bar's two
// limits with a single message.
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  struct {
    int low, high;
  } r{0, 0};
  SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&r));
  nLower = r.low;
  nUpper = r.high;
}
