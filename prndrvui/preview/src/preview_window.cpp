// The preview pane: its making, initialisation, hand-over setters, modes, background and work
// contexts, label rectangles and message handling.
#include "prnpreview/preview_window.h"

#include <algorithm>

#include "pane_engine.h"
#include "prndriver/pages.h"
#include "prnpages/frame.h"
#include "prnpreview/paint.h"
#include "prnpreview/picture_draw.h"
#include "win/winnls.h"

namespace {

// The drawing positions of the composed preview's pictures, one row per id from 20000 to
// 20343 in ascending order. Only the five pictures the pane places by position have a place
// other than the origin.
struct PositionRow {
  int id;
  int x;
  int y;
};
constexpr int kFirstPositioned = 20000;
// Ids 20000 to 20343 inclusive make 344 rows.
constexpr int kPositionRows = 344;
struct KnownPosition {
  int id;
  POINT at;
};
constexpr KnownPosition kKnownPositions[] = {
    {kZoomPicture, {79, 177}},   {kScheduledPicture, {3, 221}}, {kReducePicture, {4, 175}},
    {kPrivatePicture, {3, 222}}, {kProofPicture, {3, 221}},
};
// Row i holds id 20000 + i, which gives the ascending order that the binary search in
// LookupPicturePosition relies on. The table is built at compile time.
constexpr std::array<PositionRow, kPositionRows> MakePositionTable() {
  std::array<PositionRow, kPositionRows> rows{};
  for (int i = 0; i < kPositionRows; ++i) {
    // Each row starts at the origin; the inner loop then overwrites it if its id is one of the
    // known five.
    rows[static_cast<std::size_t>(i)] = {kFirstPositioned + i, 0, 0};
    for (const KnownPosition& k : kKnownPositions)
      if (k.id == kFirstPositioned + i) rows[static_cast<std::size_t>(i)] = {k.id, k.at.x, k.at.y};
  }
  return rows;
}
constexpr std::array<PositionRow, kPositionRows> kPositionTable = MakePositionTable();

// Fits RunPreviewCommand to the handler signature that RegisterPreviewWindow passes on; the LPARAM
// is not used.
BOOL PreviewCommand(UIContext* c, WPARAM wparam, LPARAM) { return prnpane::RunPreviewCommand(c, wparam); }

}  // namespace

// Binary search over the id-ordered table. An id outside it gives the origin, which a caller
// cannot tell from a listed picture without a place of its own.
POINT LookupPicturePosition(int picture_id) {
  int low = 0, high = kPositionRows - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const PositionRow& row = kPositionTable[static_cast<std::size_t>(middle)];
    if (row.id == picture_id) return {row.x, row.y};
    if (picture_id < row.id) high = middle - 1;
    else low = middle + 1;
  }
  return {0, 0};
}

BEGIN_MESSAGE_MAP(CPdPrevWindowDlg, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CPdPrevWindowDlg::CPdPrevWindowDlg(WORD panel_template, UIContext* c) : CPagePanel(panel_template, c) {
  // Both wrappers are still empty here; OnInitDialog creates the GDI objects behind them once the
  // picture control exists.
  memoryDC = new CDC;
  memoryBitmap = new CBitmap;
  // Every new pane, and with it every new sheet, starts in picture mode.
  SetPreviewModeFlag(1);
}

CPdPrevWindowDlg::~CPdPrevWindowDlg() {
  // Before anything of the pane goes: no watcher draws into it any more. Only the watcher is
  // reached, never the context's mediator (it may be gone already; its watcher then left the
  // pane when it was destroyed).
  LeaveWatchers();
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back in before the bitmap and then the context are deleted.
  if (previousBitmap && memoryDC && memoryDC->GetSafeHdc()) memoryDC->SelectObject(previousBitmap);
  if (memoryBitmap) memoryBitmap->DeleteObject();
  if (memoryDC) memoryDC->DeleteDC();
  delete memoryBitmap;
  delete memoryDC;
  memoryBitmap = nullptr;
  memoryDC = nullptr;
  previousBitmap = nullptr;
  DeleteWorkDCs();
}

void CPdPrevWindowDlg::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, kPictureControl, pictureControl);
  DDX_Control(exchange, kSummaryList, summaryList);
}

BOOL CPdPrevWindowDlg::OnInitDialog() {
  // Must run first: the base call performs the data exchange that binds pictureControl and
  // summaryList, which the code below tests and moves.
  CDialog::OnInitDialog();
  HWND pane = GetSafeHwnd();
  // The context is taken from the window's user data and may be null; the mediator is then null as
  // well.
  context = reinterpret_cast<UIContext*>(::GetWindowLongPtrW(pane, DWLP_USER));
  mediator = context ? context->Mediator : nullptr;

  RECT client{};
  ::GetClientRect(pane, &client);
  if (pictureControl.GetSafeHwnd()) {
    ::MoveWindow(pictureControl.GetSafeHwnd(), client.left, client.top, client.right - client.left,
                 client.bottom - client.top, TRUE);
    pictureControl.ShowWindow(SW_SHOWNORMAL);
  }
  // Picture shown and list hidden matches the mode flag 1 set in the constructor.
  if (summaryList.GetSafeHwnd()) summaryList.ShowWindow(SW_HIDE);

  // From here on the watcher can drive this pane and hand it layouts, options and papers.
  prnpane::RegisterWithWatcher(context, static_cast<ContextDialog*>(this));
  CurrentPreviewPainter().BuildPictureTable(*this);

  dialogFont = GetFont();
  if (dialogFont && dialogFont->GetSafeHandle()) {
    labelFont = LOGFONTW{};
    ::GetObjectW(dialogFont->GetSafeHandle(), sizeof labelFont, &labelFont);
    // The label font keeps the dialog font's face and style but has a fixed size. The three label
    // rectangles are measured in these units, so changing 8 or 6 moves the labels too.
    labelFont.lfHeight = 8;
    labelFont.lfWidth = 6;
    zoomPicturePos = LookupPicturePosition(kZoomPicture);
    scheduledPicturePos = LookupPicturePosition(kScheduledPicture);
    reducePicturePos = LookupPicturePosition(kReducePicture);
    privatePicturePos = LookupPicturePosition(kPrivatePicture);
    proofPicturePos = LookupPicturePosition(kProofPicture);
  } else {
    // A null dialogFont records that there is no usable font; the label font and picture positions
    // are then not loaded.
    dialogFont = nullptr;
  }
  scaleX = scaleY = 1.0;
  codePage = ::GetACP();

  if (pictureControl.GetSafeHwnd()) {
    CClientDC dc(&pictureControl);
    pictureControl.GetClientRect(&pictureRect);
    // Made from the control's own context, so the off-screen bitmap gets the screen's colour
    // format; a fresh memory context would yield a monochrome one.
    memoryDC->CreateCompatibleDC(&dc);
    memoryBitmap->CreateCompatibleBitmap(&dc, pictureRect.right - pictureRect.left,
                                         pictureRect.bottom - pictureRect.top - 2);
    // The replaced bitmap is kept because the destructor has to select it back.
    previousBitmap = memoryDC->SelectObject(memoryBitmap->GetSafeHandle());
    ::FillRect(memoryDC->GetSafeHdc(), &pictureRect, ::GetSysColorBrush(COLOR_BTNFACE));
  }
  return TRUE;
}

// Stores the ids without repainting; ShowLayout invalidates the pane after calling this.
void CPdPrevWindowDlg::SetPaperSizes(std::int32_t original_paper_id, std::int32_t print_paper_id) {
  originalPaperId = original_paper_id;
  printPaperId = print_paper_id;
}

// Switches the controls and sets flag 1, under which the watcher's Refresh ignores changes of
// unwatched controls.
void CPdPrevWindowDlg::ShowPicture() {
  if (pictureControl.GetSafeHwnd()) pictureControl.ShowWindow(SW_SHOWNORMAL);
  if (summaryList.GetSafeHwnd()) summaryList.ShowWindow(SW_HIDE);
  SetPreviewModeFlag(1);
  ::InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

// The counterpart of ShowPicture. With flag 0, Refresh recomputes after any control's change.
void CPdPrevWindowDlg::ShowSummary() {
  if (summaryList.GetSafeHwnd()) summaryList.ShowWindow(SW_SHOWNORMAL);
  if (pictureControl.GetSafeHwnd()) pictureControl.ShowWindow(SW_HIDE);
  SetPreviewModeFlag(0);
  ::InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

void CPdPrevWindowDlg::DrawBackground(CDC* target) {
  if (!context || !target) return;
  HBITMAP picture = ::LoadBitmapW(context->ResourceLibrary, MAKEINTRESOURCEW(kBackgroundPicture));
  // Without the resource nothing is drawn and what the target holds stays.
  if (!picture) return;
  BITMAP info{};
  ::GetObjectW(picture, sizeof info, &info);
  RECT client{};
  ::GetClientRect(GetSafeHwnd(), &client);
  HDC source = ::CreateCompatibleDC(target->GetSafeHdc());
  // The old object is kept so that the bitmap can be deselected before the context and the bitmap
  // are deleted.
  HGDIOBJ old = ::SelectObject(source, picture);
  ::BitBlt(target->GetSafeHdc(), client.left + 1, client.top + 1, static_cast<int>(info.bmWidth * scaleX),
           static_cast<int>(info.bmHeight * scaleY), source, 0, 0, SRCCOPY);
  ::SelectObject(source, old);
  ::DeleteDC(source);
  ::DeleteObject(picture);
}

void CPdPrevWindowDlg::FillBackground(CDC* target) {
  if (!target) return;
  RECT client{};
  ::GetClientRect(GetSafeHwnd(), &client);
  ::FillRect(target->GetSafeHdc(), &client, ::GetSysColorBrush(COLOR_BTNFACE));
}

// Creates the three work contexts and the mask brush, compatible with the target or, without one,
// with the screen. DeleteWorkDCs must come between two calls, since maskBrush is simply
// overwritten.
void CPdPrevWindowDlg::CreateWorkDCs(CDC* target) {
  CClientDC* screen = nullptr;
  CDC* base = target;
  if (!base) {
    screen = new CClientDC(nullptr);
    base = screen;
  }
  sourceDC.CreateCompatibleDC(base);
  maskDC.CreateCompatibleDC(base);
  scratchDC.CreateCompatibleDC(base);
  maskBrush = ::CreateSolidBrush(kMaskColour);
  // The screen context served only as a model; the memory contexts stay valid without it. With a
  // target given, this deletes null.
  delete screen;
}

// Checks each object first, so it can run when nothing was created or twice in a row, as the
// destructor may need.
void CPdPrevWindowDlg::DeleteWorkDCs() {
  if (maskBrush) ::DeleteObject(maskBrush);
  maskBrush = nullptr;
  for (CDC* dc : {&scratchDC, &sourceDC, &maskDC})
    if (dc->GetSafeHdc()) dc->DeleteDC();
}

// With scale 1.0, font 6 by 8, the reduce picture at (4, 175) and the zoom picture at (79, 177),
// the result is left 22, top 177, right 76, bottom 193.
void CPdPrevWindowDlg::CalcOriginalLabelRect() {
  const int w = labelFont.lfWidth, h = labelFont.lfHeight;
  originalLabelRect.left = static_cast<int>(reducePicturePos.x * scaleX) + 3 * w;
  originalLabelRect.top = static_cast<int>(zoomPicturePos.y * scaleY);
  originalLabelRect.right = zoomPicturePos.x - w / 2;
  originalLabelRect.bottom = zoomPicturePos.y + 2 * h;
}

namespace {

// The right edge of the picture control's placement rectangle (0 without the control).
int PictureRightEdge(const CStatic& picture) {
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires the structure's length to be set beforehand.
  placement.length = sizeof placement;
  if (!picture.GetSafeHwnd() || !::GetWindowPlacement(picture.GetSafeHwnd(), &placement)) return 0;
  return placement.rcNormalPosition.right;
}

}  // namespace

// With the same numbers the left edge is 79 + 12 = 91 and the height again 16; the right edge
// stays two pixels inside the picture control.
void CPdPrevWindowDlg::CalcPrintLabelRect() {
  const int w = labelFont.lfWidth, h = labelFont.lfHeight;
  printLabelRect.left = static_cast<int>(zoomPicturePos.x * scaleX) + 2 * w;
  printLabelRect.top = static_cast<int>(zoomPicturePos.y * scaleY);
  printLabelRect.right = PictureRightEdge(pictureControl) - 2;
  printLabelRect.bottom = zoomPicturePos.y + 2 * h;
}

// The caller passes the position of the picture beside the text. For (3, 221) at scale 1.0 the
// rectangle starts at 39, 221 and ends at 237.
void CPdPrevWindowDlg::CalcPrintModeTextRect(POINT p) {
  const int w = labelFont.lfWidth, h = labelFont.lfHeight;
  printModeTextRect.left = static_cast<int>(p.x * scaleX) + 6 * w;
  printModeTextRect.top = static_cast<int>(p.y * scaleY);
  printModeTextRect.right = PictureRightEdge(pictureControl) - 2;
  printModeTextRect.bottom = printModeTextRect.top + 2 * h;
}

LRESULT CPdPrevWindowDlg::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Moving, resizing or erasing the window clears the pictures held in lastNameSet. Erasing then
  // ends here with 0, so the base class does not fill the background.
  if (message == WM_WINDOWPOSCHANGING || message == WM_ERASEBKGND) {
    lastNameSet.ClearPictures();
    if (message == WM_ERASEBKGND) return 0;
  }
  return CPagePanel::DefWindowProc(message, wparam, lparam);
}

void CPdPrevWindowDlg::OnPaint() { CurrentPreviewPainter().Paint(*this); }

// Default passes the current message to DefWindowProc above, so erasing ends in the branch there.
BOOL CPdPrevWindowDlg::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }

HBRUSH CPdPrevWindowDlg::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  // The null brush keeps the control's background from being painted over the picture; as a stock
  // object it needs no deletion.
  if (control && control->GetDlgCtrlID() == kPictureControl) return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  return CDialog::OnCtlColor(dc, control, kind);
}

// Has to run before a pane is requested by its template id or a preview command arrives, because
// both reach this code through the registrations made here.
void RegisterPreviewWindow() {
  RegisterPanelCreator(kPreviewPaneTemplate,
                       [](WORD t, UIContext* c) -> CPagePanel* { return new CPdPrevWindowDlg(t, c); });
  RegisterPreviewCommandHandler(PreviewCommand);
}
