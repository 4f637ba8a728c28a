/*
 * Draws the Tfrmmain model in a fixed-size Win32 window and runs the model's run. The constructor
 * registers the class once, creates the hidden window and its four controls, and draws the model.
 * ShowAndRun posts kStartRun and pumps messages, so FormActivate runs from inside the loop.
 * Procedure finds the object through GWLP_USERDATA, and closing is refused while running_ is set.
 */
#include "ui/win32/Win32MainWindow.h"

#include "ui/win32/Win32Controls.h"

namespace xxj {
namespace {

constexpr wchar_t kWindowClass[] = L"Tfrmmain";
// Posted once the window is shown: the run starts from the message loop.
constexpr UINT kStartRun = WM_APP + 1;

void RegisterWindowClass(WNDPROC procedure) {
  // The static local registers the class on the first call only; later windows reuse it, and the
  // procedure passed then is ignored.
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

}  // namespace

Win32MainWindow::Win32MainWindow(Tfrmmain& model)
    : model_(model),
      panelFont_(std::make_unique<Font>(12)),
      label1Font_(std::make_unique<Font>(19, true)) {
  RegisterWindowClass(&Procedure);
  // A fixed dialog border: a title bar with the system menu, minimise and
  // close; no resizing, no maximising.
  window_ =
      CreateWindowExW(0, kWindowClass, L"",
                      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                      CW_USEDEFAULT, CW_USEDEFAULT, Tfrmmain::kClientWidth, Tfrmmain::kClientHeight,
                      nullptr, nullptr, GetModuleHandleW(nullptr), this);
  // Without a window no controls are made; Handle() stays null and Draw returns at once.
  if (window_ == nullptr) return;
  // CreateWindowExW took the size as the outer size; this grows the window so that the client area
  // is kClientWidth by kClientHeight.
  SetClientSize(window_, Tfrmmain::kClientWidth, Tfrmmain::kClientHeight);
  CreateControls();
  Draw();
}

Win32MainWindow::~Win32MainWindow() {
  // Detached first, so destroying it does not end a message loop.
  HWND window = window_;
  // With window_ null, Procedure's window_ check sends WM_DESTROY to DefWindowProcW instead of
  // Handle, so no quit message is posted.
  window_ = nullptr;
  if (window != nullptr) DestroyWindow(window);
}

void Win32MainWindow::CreateControls() {
  const HFONT panelFont = panelFont_->Handle();
  const DWORD sibling = WS_VISIBLE | WS_CLIPSIBLINGS;
  panel1_ = NewChild(window_, L"STATIC", L"", sibling | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX,
                     kPanel1, 0, 0, Tfrmmain::kClientWidth, kPanelHeight, panelFont);
  // The library name reads right to left but keeps its left alignment; it
  // lies over Panel1.
  lblDekName_ = NewChild(window_, L"STATIC", L"", sibling | SS_LEFT | SS_NOPREFIX, kLblDekName, 141,
                         9, 425, 17, panelFont, WS_EX_RTLREADING);
  // lblDekName lies over Panel1, which was created first; raising it to the top of the z-order
  // keeps it drawn above the panel.
  SetWindowPos(lblDekName_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  label1_ = NewChild(window_, L"STATIC", L"", sibling | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX,
                     kLabel1, 0, kPanelHeight, Tfrmmain::kClientWidth,
                     Tfrmmain::kClientHeight - kPanelHeight, label1Font_->Handle());
  pgbMain_ =
      NewChild(window_, PROGRESS_CLASSW, L"", sibling, kPgbMain, 0,
               Tfrmmain::kClientHeight - kBarHeight, Tfrmmain::kClientWidth, kBarHeight, nullptr);
  // The bar covers 0 to kProgressMax, the range pgbMainPosition is shown on.
  SendMessageW(pgbMain_, PBM_SETRANGE32, 0, Tfrmmain::kProgressMax);
}

void Win32MainWindow::Draw() {
  if (window_ == nullptr) return;
  SetTextIfChanged(window_, Wide(model_.Caption()));
  SetTextIfChanged(panel1_, Wide(model_.Panel1Caption()));
  SetTextIfChanged(lblDekName_, Wide(model_.lblDekNameCaption()));
  ShowWindow(lblDekName_, model_.lblDekNameVisible() ? SW_SHOWNA : SW_HIDE);
  SetTextIfChanged(label1_, Wide(model_.Label1Caption()));
  if (SendMessageW(pgbMain_, PBM_GETPOS, 0, 0) != model_.pgbMainPosition())
    SendMessageW(pgbMain_, PBM_SETPOS, static_cast<WPARAM>(model_.pgbMainPosition()), 0);
  ShowWindow(pgbMain_, model_.pgbMainVisible() ? SW_SHOWNA : SW_HIDE);
  // Label1 fills what the panel and a visible bar leave.
  const int bottom = Tfrmmain::kClientHeight - (model_.pgbMainVisible() ? kBarHeight : 0);
  // With the bar shown, Label1 runs from y 31 to kClientHeight - 16, a height of kClientHeight -
  // 47; with the bar hidden, the height is kClientHeight - 31.
  SetWindowPos(label1_, nullptr, 0, kPanelHeight, Tfrmmain::kClientWidth, bottom - kPanelHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32MainWindow::RepaintNow() {
  Draw();
  // RDW_UPDATENOW paints within this call, so the screen follows even while the run holds the
  // thread.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32MainWindow::RepaintProgressBar() {
  Draw();
  RedrawWindow(pgbMain_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void Win32MainWindow::ShowAndRun() {
  CenterOnScreen(window_);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  UpdateWindow(window_);
  // The window has already painted through UpdateWindow; posting starts the run from within the
  // loop below rather than before it.
  PostMessageW(window_, kStartRun, 0, 0);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32MainWindow::Run() {
  // running_ is true only while FormActivate runs, so WM_CLOSE is ignored during the import.
  running_ = true;
  model_.FormActivate();
  running_ = false;
  Draw();
  // If the model did not ask to end, the window stays open until the user closes it.
  if (model_.Terminated()) PostQuitMessage(0);
}

LRESULT CALLBACK Win32MainWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  // lParam of WM_NCCREATE carries the this pointer given to CreateWindowExW; storing it lets later
  // messages find the object.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // During CreateWindowExW window_ is still null, and after the destructor it is null again;
  // messages in both spans go to the default procedure.
  if (self == nullptr || self->window_ != window)
    return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kStartRun:
      Run();
      return 0;
    case WM_CTLCOLORSTATIC: {
      // Panel1, lblDekName and Label1 write navy on the window's face.
      auto context = reinterpret_cast<HDC>(wParam);
      SetTextColor(context, kNavyText);
      SetBkColor(context, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
      // The imports write into the user's libraries; they are never cut
      // off half-way through by closing the window.
      if (running_) return 0;
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // Cleared, so Draw and any later message no longer touch the destroyed handle.
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

}  // namespace xxj
