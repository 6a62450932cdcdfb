// Input-method contexts: a window's open state and modes are kept, set and put back; contexts
// move between windows; bogus and destroyed contexts fail.
#include <gtest/gtest.h>

#include <thread>

#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/errhandlingapi.h"
#include "win/imm.h"
#include "win/winuser.h"

namespace {

// Drives input-method contexts through the Imm calls on plain edit windows and checks what each
// call changes, returns or refuses. Window makes an unowned pop-up edit on the calling thread,
// which matters because the default context belongs to the thread. The open state and the modes
// live in the context and not in the window, so the tests read them back through a second handle
// or a second window. The last test compares the automation record of changes with the calls made,
// in order.
class Imm : public mfptest::TestRoot {
 protected:
  HWND Window() { return CreateWindowExW(0, u"Edit", u"", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr); }
};

TEST_F(Imm, StatesAreKeptAndPutBack) {
  HWND edit = Window();
  HIMC imc = ImmGetContext(edit);
  ASSERT_NE(nullptr, imc);
  EXPECT_FALSE(ImmGetOpenStatus(imc));
  // Both start at 99, a value the checks below would reject, so a call that succeeds without
  // writing them is noticed.
  DWORD conv = 99, sent = 99;
  ASSERT_TRUE(ImmGetConversionStatus(imc, &conv, &sent));
  EXPECT_EQ(IME_CMODE_ALPHANUMERIC, conv);
  EXPECT_EQ(IME_SMODE_NONE, sent);

  // What a reading field does on focus: open, native katakana full-shape, keep the sentence mode.
  ASSERT_TRUE(ImmSetConversionStatus(imc, conv, IME_SMODE_PHRASEPREDICT));
  ASSERT_TRUE(ImmSetOpenStatus(imc, TRUE));
  ASSERT_TRUE(ImmSetConversionStatus(imc, IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE,
                                     IME_SMODE_PHRASEPREDICT));
  ASSERT_TRUE(ImmReleaseContext(edit, imc));
  HIMC again = ImmGetContext(edit);
  EXPECT_EQ(imc, again);
  EXPECT_TRUE(ImmGetOpenStatus(again));
  ASSERT_TRUE(ImmGetConversionStatus(again, &conv, &sent));
  // The modes are bits: native 1, katakana 2 and full shape 8 add up to 11.
  EXPECT_EQ(11u, conv);
  EXPECT_EQ(IME_SMODE_PHRASEPREDICT, sent);
  ASSERT_TRUE(ImmSetOpenStatus(again, FALSE));
  // Closed through one handle and read through the other: both name the same context.
  EXPECT_FALSE(ImmGetOpenStatus(imc));
  DestroyWindow(edit);
}

TEST_F(Imm, WindowsOfAThreadShareItsDefaultContextUntilGivenAnother) {
  HWND a = Window(), b = Window();
  HIMC shared = ImmGetContext(a);
  EXPECT_EQ(shared, ImmGetContext(b));
  HIMC own = ImmCreateContext();
  ASSERT_NE(nullptr, own);
  // The answer is the context the window had before, which the caller needs to put it back later.
  EXPECT_EQ(shared, ImmAssociateContext(b, own));
  EXPECT_EQ(own, ImmGetContext(b));
  ImmSetOpenStatus(own, TRUE);
  EXPECT_FALSE(ImmGetOpenStatus(ImmGetContext(a)));
  EXPECT_EQ(own, ImmAssociateContext(b, nullptr));  // no context at all
  EXPECT_EQ(nullptr, ImmGetContext(b));
  EXPECT_EQ(nullptr, ImmAssociateContext(b, shared));
  EXPECT_EQ(shared, ImmGetContext(b));

  HIMC other = nullptr;
  // The window has to be made on the new thread to get that thread's default context. The join
  // comes before other is read, because the lambda writes it by reference.
  std::thread([&] {
    HWND w = Window();
    other = ImmGetContext(w);
    DestroyWindow(w);
  }).join();
  EXPECT_NE(nullptr, other);
  EXPECT_NE(shared, other);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(Imm, BogusAndDestroyedContextsFail) {
  HWND w = Window();
  HIMC own = ImmCreateContext();
  ImmAssociateContext(w, own);
  ASSERT_TRUE(ImmDestroyContext(own));
  EXPECT_EQ(nullptr, ImmGetContext(w));  // its context is gone
  // Three kinds of bad handle: one destroyed, one made up, and null.
  for (HIMC bad : {own, reinterpret_cast<HIMC>(0x77), static_cast<HIMC>(nullptr)}) {
    SetLastError(0);
    DWORD conv = 0;
    EXPECT_FALSE(ImmSetOpenStatus(bad, TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(ImmGetConversionStatus(bad, &conv, nullptr));
    EXPECT_FALSE(ImmSetConversionStatus(bad, 1, 0));
    EXPECT_FALSE(ImmDestroyContext(bad));
  }
  EXPECT_FALSE(ImmDestroyContext(ImmGetContext(Window())));  // a thread's default stays
  EXPECT_EQ(nullptr, ImmGetContext(reinterpret_cast<HWND>(0x1230)));
  EXPECT_EQ(nullptr, ImmAssociateContext(w, reinterpret_cast<HIMC>(0x77)));
  DestroyWindow(w);
}

TEST_F(Imm, ChangesAreRecordedForTests) {
  namespace au = plat::automation;
  // Empties the record so that the indexes below count from this test's own calls.
  au::ClearImeCalls();
  HWND edit = Window();
  HIMC imc = ImmGetContext(edit);
  ImmSetOpenStatus(imc, TRUE);
  ImmSetConversionStatus(imc, IME_CMODE_KATAKANA, IME_SMODE_NONE);
  HIMC old = ImmAssociateContext(edit, nullptr);
  ImmSetOpenStatus(reinterpret_cast<HIMC>(0x77), TRUE);  // failed: not recorded
  ImmAssociateContext(edit, old);
  const auto calls = au::ImeCalls();
  // Two state changes and two associations make four. Neither ImmGetContext nor the refused call
  // adds an entry.
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(au::ImeCallKind::kSetOpen, calls[0].kind);
  EXPECT_EQ(imc, calls[0].context);
  EXPECT_EQ(1u, calls[0].value);
  EXPECT_EQ(au::ImeCallKind::kSetConversion, calls[1].kind);
  EXPECT_EQ(static_cast<DWORD>(IME_CMODE_KATAKANA), calls[1].value);
  EXPECT_EQ(au::ImeCallKind::kAssociate, calls[2].kind);
  EXPECT_EQ(edit, calls[2].window);
  EXPECT_EQ(nullptr, calls[2].context);
  EXPECT_EQ(imc, calls[3].context);
  au::ClearImeCalls();
  EXPECT_TRUE(au::ImeCalls().empty());
  DestroyWindow(edit);
}

}  // namespace
