// The Linux way: AT-SPI, the accessibility interface GTK offers.
#include "AccessibleDriver.h"

#include <atspi/atspi.h>

#include <cstdlib>
#include <memory>

#include "DesktopDriver.h"

namespace {

// Deep enough for dialogs in panels in sizers; the transfer list's rows are
// never walked (see Walk).
constexpr int kMaxDepth = 40;

struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

std::string Take(gchar* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

void Forget(GError*& error) {
  if (error) g_error_free(error);
  error = nullptr;
}

AtspiRole RoleOf(AccessibleDriver::Kind kind) {
  switch (kind) {
    case AccessibleDriver::Kind::PushButton: return ATSPI_ROLE_PUSH_BUTTON;
    case AccessibleDriver::Kind::CheckBox: return ATSPI_ROLE_CHECK_BOX;
    case AccessibleDriver::Kind::RadioButton: return ATSPI_ROLE_RADIO_BUTTON;
    case AccessibleDriver::Kind::Label: return ATSPI_ROLE_LABEL;
  }
  return ATSPI_ROLE_INVALID;
}

struct States {
  bool showing = false, enabled = false, checked = false;
};

States StatesOf(AtspiAccessible* a) {
  States s;
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  if (!set) return s;
  s.showing = atspi_state_set_contains(set, ATSPI_STATE_SHOWING) && atspi_state_set_contains(set, ATSPI_STATE_VISIBLE);
  s.enabled = atspi_state_set_contains(set, ATSPI_STATE_ENABLED) && atspi_state_set_contains(set, ATSPI_STATE_SENSITIVE);
  s.checked = atspi_state_set_contains(set, ATSPI_STATE_CHECKED);
  g_object_unref(set);
  return s;
}

// Subtrees that hold no controls of ours but may hold thousands of cells.
bool Barren(AtspiRole role) {
  return role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_TREE ||
         role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX || role == ATSPI_ROLE_TABLE_CELL ||
         role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_MENU;
}

struct Search {
  AccessibleDriver::Kind kind = AccessibleDriver::Kind::PushButton;
  AtspiRole role = ATSPI_ROLE_INVALID;
  std::string text;
  AccessibleDriver::Found* found = nullptr;
  bool matched = false;
};

// Depth first over one window; stops at the first match.
void Walk(AtspiAccessible* node, int depth, const std::string& window, Search& s) {
  if (s.matched || depth > kMaxDepth) return;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(node, &error);
  Forget(error);
  for (gint i = 0; i < count && !s.matched; ++i) {
    std::unique_ptr<AtspiAccessible, Unref> child(atspi_accessible_get_child_at_index(node, i, &error));
    Forget(error);
    if (!child) continue;
    const AtspiRole role = atspi_accessible_get_role(child.get(), &error);
    Forget(error);
    if (role == s.role) {
      const std::string name = Take(atspi_accessible_get_name(child.get(), &error));
      Forget(error);
      if (AccessibleDriver::NameMatches(s.kind, name, s.text)) {
        const States st = StatesOf(child.get());
        if (st.showing) {
          s.matched = true;
          s.found->name = name;
          s.found->window = window;
          s.found->enabled = st.enabled;
          s.found->checked = st.checked;
          // Where a user would click: the middle of the control on screen.
          std::unique_ptr<AtspiComponent, Unref> component(atspi_accessible_get_component_iface(child.get()));
          AtspiRect* box = component ? atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error)
                                     : nullptr;
          Forget(error);
          if (box && box->width > 0 && box->height > 0) {
            s.found->x = box->x + box->width / 2;
            s.found->y = box->y + box->height / 2;
            s.found->placed = true;
          }
          g_free(box);
          return;
        }
      }
    }
    if (!Barren(role)) Walk(child.get(), depth + 1, window, s);
  }
}

}  // namespace

AccessibleDriver::AccessibleDriver() = default;

AccessibleDriver::~AccessibleDriver() {
  if (m_connected) atspi_exit();
}

bool AccessibleDriver::Connect() {
  if (m_connected) return true;
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    m_error = "no D-Bus session for the accessibility bus: run under tools/quen-host/a11y-session.sh";
    return false;
  }
  const int rc = atspi_init();
  if (rc != 0 && rc != 1) {  // 1: already initialised
    m_error = "cannot reach the accessibility bus (atspi_init " + std::to_string(rc) + ")";
    return false;
  }
  m_connected = true;
  return true;
}

bool AccessibleDriver::Look(int pid, const std::string& titlePrefix, Kind kind, const std::string& text,
                            Found* found) {
  m_error.clear();
  if (!Connect()) return false;
  // Take in what the module announced since the last look: state changes
  // keep the library's cache true.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  Search s;
  s.kind = kind;
  s.role = RoleOf(kind);
  s.text = text;
  s.found = found;
  GError* error = nullptr;
  const gint desktops = atspi_get_desktop_count();
  for (gint d = 0; d < desktops && !s.matched; ++d) {
    std::unique_ptr<AtspiAccessible, Unref> desktop(atspi_get_desktop(d));
    if (!desktop) continue;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
    Forget(error);
    for (gint a = 0; a < apps && !s.matched; ++a) {
      std::unique_ptr<AtspiAccessible, Unref> app(atspi_accessible_get_child_at_index(desktop.get(), a, &error));
      Forget(error);
      if (!app) continue;
      const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
      Forget(error);
      if (static_cast<int>(appPid) != pid) continue;
      // Children and names are asked for afresh: a new dialog is not always
      // announced to the application's cached children. States stay cached
      // and kept true by events; without them the library asks the bus from
      // inside its own event handling, and libdbus deadlocks on that.
      atspi_accessible_set_cache_mask(app.get(), static_cast<AtspiCache>(ATSPI_CACHE_PARENT | ATSPI_CACHE_STATES |
                                                                        ATSPI_CACHE_ROLE | ATSPI_CACHE_INTERFACES |
                                                                        ATSPI_CACHE_DESCRIPTION));
      const gint windows = atspi_accessible_get_child_count(app.get(), &error);
      Forget(error);
      for (gint w = 0; w < windows && !s.matched; ++w) {
        std::unique_ptr<AtspiAccessible, Unref> win(atspi_accessible_get_child_at_index(app.get(), w, &error));
        Forget(error);
        if (!win || !StatesOf(win.get()).showing) continue;
        const std::string title = Take(atspi_accessible_get_name(win.get(), &error));
        Forget(error);
        if (title.compare(0, titlePrefix.size(), titlePrefix) != 0) continue;
        Walk(win.get(), 0, title, s);
      }
    }
  }
  return s.matched;
}

bool AccessibleDriver::Press(const Found& found) {
  m_error.clear();
  if (!found.placed) {
    m_error = "\"" + found.name + "\" has no place on the screen";
    return false;
  }
  DesktopDriver desktop;
  if (desktop.ClickAt(found.x, found.y)) return true;
  m_error = desktop.Error();
  return false;
}
