#include "os/desktop/ForeignWindows.h"

#include <windows.h>

#include <cwchar>

namespace {

// Longest wait for another process's window to answer one question; a
// window busy that long is taken as saying nothing.
constexpr UINT kAnswerLimitMs = 2000;

HWND Hwnd(ForeignWindows::Handle h) { return reinterpret_cast<HWND>(h); }
ForeignWindows::Handle Of(HWND h) { return reinterpret_cast<ForeignWindows::Handle>(h); }

std::string Utf8(const wchar_t* text, int units) {
  if (units <= 0) return "";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, &out[0], n, nullptr, nullptr);
  return out;
}

bool Ask(HWND h, UINT message, WPARAM w, LPARAM l, DWORD_PTR& answer) {
  answer = 0;
  return SendMessageTimeoutW(h, message, w, l, SMTO_ABORTIFHUNG, kAnswerLimitMs, &answer) != 0;
}

// A control of another process keeps its text there: only WM_GETTEXT,
// which the system carries across, reads it (GetWindowText reads titles).
std::string TextOf(HWND h) {
  DWORD_PTR length = 0;
  if (!Ask(h, WM_GETTEXTLENGTH, 0, 0, length)) {
    wchar_t title[512];
    return Utf8(title, GetWindowTextW(h, title, 512));
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!Ask(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), copied)) return "";
  return Utf8(text.c_str(), static_cast<int>(wcsnlen(text.c_str(), text.size())));
}

bool IsClass(HWND h, const wchar_t* name) {
  wchar_t cls[64];
  return GetClassNameW(h, cls, 64) > 0 && _wcsicmp(cls, name) == 0;
}

// Disabling a window disables its children too, without their own flag.
bool TakesInput(HWND h) {
  for (; h; h = GetAncestor(h, GA_PARENT)) {
    if (!IsWindowEnabled(h)) return false;
    if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return true;
}

ForeignWindows::Control Describe(HWND h) {
  ForeignWindows::Control c;
  c.handle = Of(h);
  c.visible = IsWindowVisible(h) != FALSE;
  c.enabled = TakesInput(h);
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  if (IsClass(h, L"Button")) {
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE: c.kind = ForeignWindows::Kind::CheckBox; break;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: c.kind = ForeignWindows::Kind::RadioButton; break;
      case BS_GROUPBOX: c.kind = ForeignWindows::Kind::Other; break;
      case BS_DEFPUSHBUTTON:
        c.kind = ForeignWindows::Kind::PushButton;
        c.isDefault = true;
        break;
      default: c.kind = ForeignWindows::Kind::PushButton; break;  // plain, owner-drawn, split, command link
    }
    if (c.kind == ForeignWindows::Kind::CheckBox || c.kind == ForeignWindows::Kind::RadioButton) {
      DWORD_PTR state = 0;
      c.checked = Ask(h, BM_GETCHECK, 0, 0, state) && state == BST_CHECKED;
    }
  } else if (IsClass(h, L"Static")) {
    switch (style & SS_TYPEMASK) {
      case SS_ICON:
      case SS_BITMAP:
      case SS_ENHMETAFILE:
      case SS_BLACKRECT:
      case SS_GRAYRECT:
      case SS_WHITERECT:
      case SS_BLACKFRAME:
      case SS_GRAYFRAME:
      case SS_WHITEFRAME:
      case SS_ETCHEDHORZ:
      case SS_ETCHEDVERT:
      case SS_ETCHEDFRAME: c.kind = ForeignWindows::Kind::Other; break;
      default: c.kind = ForeignWindows::Kind::Label; break;
    }
  }
  if (c.kind != ForeignWindows::Kind::Other) c.text = TextOf(h);
  return c;
}

struct TopLevelSearch {
  DWORD pid;
  bool hiddenToo;
  std::vector<ForeignWindows::Window>* out;
};

BOOL CALLBACK OnTopLevel(HWND h, LPARAM data) {
  auto* s = reinterpret_cast<TopLevelSearch*>(data);
  if (!s->hiddenToo && !IsWindowVisible(h)) return TRUE;
  DWORD owner = 0;
  GetWindowThreadProcessId(h, &owner);
  if (s->pid != 0 && owner != s->pid) return TRUE;
  wchar_t title[512];
  s->out->push_back({Of(h), Utf8(title, GetWindowTextW(h, title, 512))});
  return TRUE;
}

BOOL CALLBACK OnChild(HWND h, LPARAM data) {
  reinterpret_cast<std::vector<ForeignWindows::Control>*>(data)->push_back(Describe(h));
  return TRUE;
}

}  // namespace

bool ForeignWindows::Supported() { return true; }

std::vector<ForeignWindows::Window> ForeignWindows::TopLevel(int pid, bool hiddenToo) {
  std::vector<Window> out;
  TopLevelSearch s{pid > 0 ? static_cast<DWORD>(pid) : 0, hiddenToo, &out};
  // The system lists top-level windows from the top of the stacking order.
  EnumWindows(OnTopLevel, reinterpret_cast<LPARAM>(&s));
  return out;
}

std::vector<ForeignWindows::Control> ForeignWindows::Controls(Handle window) {
  std::vector<Control> out;
  const HWND top = Hwnd(window);
  if (!IsWindow(top)) return out;
  EnumChildWindows(top, OnChild, reinterpret_cast<LPARAM>(&out));
  // A system dialog (a message box) names its default button itself, and
  // its buttons' styles may still show the one of its template; other
  // window classes are not asked, since the message number means something
  // else to them.
  DWORD_PTR answer = 0;
  if (IsClass(top, L"#32770") && Ask(top, DM_GETDEFID, 0, 0, answer) && HIWORD(answer) == DC_HASDEFID) {
    for (auto& c : out)
      c.isDefault = c.kind == Kind::PushButton && GetDlgCtrlID(Hwnd(c.handle)) == LOWORD(answer);
  }
  return out;
}

std::string ForeignWindows::Text(Handle window) { return IsWindow(Hwnd(window)) ? TextOf(Hwnd(window)) : ""; }

bool ForeignWindows::Exists(Handle window) { return IsWindow(Hwnd(window)) != FALSE; }

bool ForeignWindows::ClientSize(Handle window, int& width, int& height) {
  RECT r;
  if (!GetClientRect(Hwnd(window), &r)) return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

bool ForeignWindows::Click(Handle control) {
  if (!IsWindow(Hwnd(control))) return false;
  DWORD_PTR answer = 0;
  // A time-out means it is still in its handler (a modal dialog): the click
  // has been taken all the same.
  SendMessageTimeoutW(Hwnd(control), BM_CLICK, 0, 0, SMTO_NORMAL, kClickSettleMs, &answer);
  return true;
}

bool ForeignWindows::ClickAt(Handle window, int x, int y) {
  HWND target = Hwnd(window);
  POINT at{x, y};
  if (!ClientToScreen(target, &at)) return false;
  // Down to the deepest shown child under the point, as the mouse would.
  for (;;) {
    POINT local = at;
    ScreenToClient(target, &local);
    HWND child = ChildWindowFromPointEx(target, local, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == target) break;
    target = child;
  }
  POINT local = at;
  ScreenToClient(target, &local);
  const LPARAM where = MAKELPARAM(local.x, local.y);
  return PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where) && PostMessageW(target, WM_LBUTTONUP, 0, where);
}

bool ForeignWindows::CloseBox(Handle window) {
  return PostMessageW(Hwnd(window), WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
}

bool ForeignWindows::PostClose(Handle window) { return PostMessageW(Hwnd(window), WM_CLOSE, 0, 0) != FALSE; }
