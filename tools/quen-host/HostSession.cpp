/*
 * Carries out a parsed HostScript against the module, writing one KEY=VALUE line per fact to
 * stdout and diagnostics to stderr. Run takes the per-user turn, prepares the shared blocks
 * through ModuleHost, runs the steps in order until one fails, and then always calls Finish to
 * close connections, end modules and remove names. Every step returns bool; failures go through
 * Fail, which prints error= and returns false, giving the recurring "call() || Fail(...)" form.
 * State carried between steps includes the old connection, the one-job announce and wake settings,
 * the chunk size, the launch time and the last module seen ending; DesktopDriver and
 * AccessibleDriver reach the module's windows.
 */
#include "HostSession.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "os/processes/ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// --channels, when given, overrides the product text. Otherwise only the exact text "QuenDL"
// selects download: "quendl" or "QuenUL" give upload.
Product ProductOf(const HostScript& s) {
  if (s.channels == "download") return Product::Download;
  if (s.channels == "upload") return Product::Upload;
  return s.product == "QuenDL" ? Product::Download : Product::Upload;
}

// An unset or empty QUEN_MODULE falls back to the path relative to this executable, normalised to
// an absolute path.
std::string DefaultModule() {
  if (const char* env = std::getenv("QUEN_MODULE"); env && *env) return env;
  wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
  wxFileName module(exe.GetPath() + "/../../src/app/quenmodule");
  module.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
  // A build for Windows names its programs like quen-host itself.
  if (exe.HasExt()) module.SetExt(exe.GetExt());
  return module.GetFullPath().utf8_string();
}

// Elapsed milliseconds on the steady clock, so changes to the wall clock do not affect timing
// lines.
long long Milliseconds(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

}  // namespace

// The chunk field starts from --chunk, which Parse kept at 1 or more. A chunk step can change it
// later.
HostSession::HostSession(const HostScript& script)
    : m_script(script),
      m_host(ProductOf(script)),
      m_channels(m_host.Channels()),
      m_chunk(static_cast<std::size_t>(script.chunk)) {
  if (m_script.module.empty()) m_script.module = DefaultModule();
}

HostSession::~HostSession() = default;

// Bytes of 0x80 and above pass unchanged, so UTF-8 text such as Korean labels stays readable.
// Other control bytes and DEL become \xNN, for example ESC (0x1B) becomes "\x1B". The output
// therefore never holds a raw line break, which keeps one fact per stdout line.
std::string HostSession::Escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

// std::endl flushes each line, so a reader of stdout sees every fact as soon as its step produces
// it.
void HostSession::Print(const std::string& key, const std::string& value) {
  std::cout << key << '=' << value << std::endl;
}

// Always returns false so callers can write "return ok || Fail(...)". The message is escaped only
// in the stdout line; stderr gets it raw.
bool HostSession::Fail(const std::string& message) {
  Print("error", Escape(message));
  std::cerr << "quen-host: " << message << std::endl;
  return false;
}

// Waits until no other quen-host of this user runs (see HostTurn).
bool HostSession::TakeTurn() {
  if (!m_script.lock) return true;
  // Waits up to 120000 ms for the turn. The lambda writes a waiting notice to stderr and is handed
  // to Take.
  const bool ok = m_turn.Take(120000, [] {
    std::cerr << "quen-host: waiting for another quen-host run to end" << std::endl;
  });
  // With --no-lock no turn is taken at all. On failure Run returns 1 before Prepare, so Finish
  // does not run and no names are touched.
  return ok || Fail(m_turn.Error());
}

// Chooses the text for block 527570. --no-params means nothing is written; --params gives its
// exact text; otherwise the generated object is written only when some step launches without
// arguments, and nothing is written when no step does.
bool HostSession::Prepare() {
  std::optional<std::string> params;
  if (!m_script.noParams) {
    if (m_script.params)
      params = m_script.params;
    else if (m_script.UsesParamsLaunch())
      params = ModuleHost::LaunchParameters(m_script.product, m_script.language);
  }
  return m_host.Prepare(m_script.version, params) || Fail(m_host.Error());
}

// Finish runs after a Prepare failure too, so blocks created before the failure are still cleaned
// up. The steps loop stops at the first step that returns false.
int HostSession::Run() {
  if (!TakeTurn()) return 1;
  bool ok = Prepare();
  for (std::size_t i = 0; ok && i < m_script.steps.size(); ++i) ok = RunStep(m_script.steps[i]);
  Finish();
  return ok ? 0 : 1;
}

// Connections and held ports are dropped before the module is ended. Each module that EndRunning
// reports gets a cleanup-exit line. These ended modules never become m_lastEnded, so expect-exit
// is unaffected by them.
void HostSession::Finish() {
  m_old.reset();
  m_host.Disconnect();
  m_ports.ReleaseAll();
  if (m_host.NewestRunning())
    std::cerr << "quen-host: the module (pid " << m_host.NewestRunning()->Pid() << ") still runs; ending it"
              << std::endl;
  for (ChildProcess* m : m_host.EndRunning(5000)) Print("cleanup-exit", m->StatusText());
  if (!m_script.keep) m_host.RemoveNames();
}

ChildProcess* HostSession::NewestRunning() { return m_host.NewestRunning(); }

int HostSession::ModulePid() {
  ChildProcess* m = NewestRunning();
  return m ? m->Pid() : 0;
}

// Keyed to the channel table's product, so --channels download also selects the QuenDL title when
// no --title is given.
std::string HostSession::MainWindowRegex() const {
  if (!m_script.title.empty()) return m_script.title;
  return m_channels.GetProduct() == Product::Download ? "^QuenDL\\+$" : "^QuenUL\\+$";
}

bool HostSession::Launch(const std::vector<std::string>& args) {
  // Set before the child starts, so status-ms and exit-ms both measure from this launch. A later
  // launch moves the origin.
  m_launchTime = Clock::now();
  // The lambda receives the ChildProcess to configure its output and environment.
  ChildProcess* child = m_host.Launch(m_script.module, args, [this](ChildProcess& c) {
    // The module's stdout goes to stderr: our stdout is for KEY=VALUE lines.
    c.SetOutput(ChildProcess::Output::ToStderr, ChildProcess::Output::Inherit);
    if (!m_script.home.empty()) c.SetEnv("HOME", m_script.home);
    if (m_script.UsesAccessibility()) {
      // GTK tells AT-SPI about its controls only when asked to; test
      // environments often switch it off.
      c.SetEnv("GTK_A11Y", "atspi");
      c.UnsetEnv("NO_AT_BRIDGE");
    }
  });
  if (!child) return Fail(m_host.Error());
  Print("launched", std::to_string(child->Pid()));
  return true;
}

// Always succeeds, even on timeout or a wrong status. A port line is printed only when ModuleHost
// reports the module as running; expect-status does the checking.
bool HostSession::WaitStatus(int timeoutMs) {
  const ModuleHost::Status status = m_host.WaitStatus(timeoutMs);
  Print("signalled", status.signalled ? "yes" : "no");
  Print("status", Escape(status.text));
  if (m_script.timing && status.signalled) Print("status-ms", std::to_string(Milliseconds(m_launchTime)));
  if (status.running) Print("port", Escape(status.port));
  return true;
}

// ModuleHost returns 0 on failure. On success the connection it replaced is kept in m_old, which
// destroys any older "old" connection.
bool HostSession::Connect() {
  std::unique_ptr<WakeConnection> previous;
  const int port = m_host.Connect(&previous);
  if (port == 0) return Fail(m_host.Error());
  m_old = std::move(previous);
  Print("connected", std::to_string(port));
  return true;
}

// A current connection that is no longer connected is replaced by a fresh Connect, which prints
// connected=PORT.
bool HostSession::EnsureConnected() {
  if (m_host.Connection() && m_host.Connection()->IsConnected()) return true;
  return Connect();
}

// The announce text and wake count are consumed before sending, so they apply to this job only,
// even when it fails. Neither an empty job nor one with zero wakes opens a connection here: with
// zero wakes the job goes into an exchange already running.
bool HostSession::FeedJob(const std::u16string& job) {
  JobFeed::Options options;
  options.chunk = m_chunk;
  if (m_hasAnnounce) options.lengthText = m_announce;
  options.wakes = m_wakes;
  options.answerLimitMs = m_script.timeoutMs;
  m_hasAnnounce = false;
  m_wakes = 1;
  // quen-host prints the connection it opens for the job.
  if (!job.empty() && options.wakes > 0 && !EnsureConnected()) return false;

  const auto start = Clock::now();
  const JobFeed::Result r = m_host.SendJob(job, options);
  if (r.started) Print("job.announced", Escape(r.announced));
  std::string taken;
  // Joins the chunk sizes with commas, for example taken {25599, 401} prints job.chunks=25599,401.
  for (std::size_t n : r.taken) taken += (taken.empty() ? "" : ",") + std::to_string(n);
  if (!r.ok) {
    // On failure the chunk list is printed only when JobFeed reports that no answer came.
    if (r.noAnswer) Print("job.chunks", taken);
    return Fail(r.error);
  }
  Print("job.chunks", taken);
  Print("job.sent", std::to_string(r.sent));
  Print("job.end", r.endedEarly ? "early" : "empty");
  if (m_script.timing) Print("job-ms", std::to_string(Milliseconds(start)));
  return true;
}

// Asks the module's window to close (see DesktopDriver::CloseWindow) and
// sees the module to its end, choosing Quit (Alt+Q) when its close dialog
// asks.
bool HostSession::CloseModule(const std::string& window) {
  // The pid is read before the window is asked to close, so the dialog search can still target
  // this module.
  ChildProcess* module = NewestRunning();
  const int pid = module ? module->Pid() : 0;
  if (!m_desktop.CloseWindow(window)) return Fail(m_desktop.Error());
  // With no module running, a successful close request is the whole step.
  if (!module) return true;
  const auto end = Clock::now() + std::chrono::milliseconds(m_script.timeoutMs);
  bool answered = false;
  // Polls every 50 ms until the module ends or --timeout passes. The close dialog is searched for
  // without waiting, and it is answered at most once.
  while (module->IsRunning()) {
    if (Clock::now() >= end) return Fail("the module did not end after Close");
    if (!answered) {
      const std::string dialog = m_desktop.FindWindow("^(Alert|알림)$", pid, 0);
      if (!dialog.empty() && m_desktop.Key(dialog, "alt+q")) {
        Print("close-dialog", "quit");
        answered = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Steps that find a control by its text, polled until it is there (and,
// for presses, enabled) or the time limit passes. Controls are pressed as a
// user would (see AccessibleDriver::Press).
bool HostSession::RunAccessibilityStep(const HostStep& step) {
  using Kind = AccessibleDriver::Kind;
  const std::string& n = step.name;
  // The label or text is always the last argument; press-in's window title prefix is args[0].
  const std::string& text = step.args.back();
  const std::string title = n == "press-in" ? step.args[0] : std::string();
  ChildProcess* module = NewestRunning();
  if (!module) return Fail("no module runs");
  // check maps to CheckBox, select to RadioButton, and the two label steps to Label. press,
  // press-in, press-if and wait-enabled all look for push buttons.
  const Kind kind = n == "check"                               ? Kind::CheckBox
                    : n == "select"                            ? Kind::RadioButton
                    : n == "expect-label" || n == "wait-label" ? Kind::Label
                                                               : Kind::PushButton;
  const bool press = n == "press" || n == "press-in" || n == "press-if";
  // Toggles are clicked at most once, then polled until they read as checked. An already checked
  // box or radio button is left untouched.
  const bool toggle = kind == Kind::CheckBox || kind == Kind::RadioButton;
  if (!m_controls.Connect()) return Fail(m_controls.Error());
  const auto end = Clock::now() + std::chrono::milliseconds(m_script.timeoutMs);
  AccessibleDriver::Found found;
  bool clicked = false;  // a toggle is clicked once, then watched
  for (;;) {
    // Found is reset each pass, so fields from an earlier look cannot leak into this pass's
    // checks.
    found = AccessibleDriver::Found();
    const bool there = m_controls.Look(module->Pid(), title, kind, text, &found);
    // Any driver error ends the step at once, even while still waiting for the control to appear.
    if (!m_controls.Error().empty()) return Fail(m_controls.Error());
    if (there) {
      if (kind == Kind::Label) break;
      if (n == "wait-enabled" && found.enabled) break;
      if (toggle && found.checked) break;
      // A control is pressed only when it is both enabled and placed on screen. wait-enabled is
      // neither a press nor a toggle, so it only watches.
      if ((press || (toggle && !clicked)) && found.enabled && found.placed) {
        if (!m_controls.Press(found)) return Fail(m_controls.Error());
        if (press) break;
        clicked = true;
      }
    }
    // The module ending is checked before the time limit. press-if treats this case as a normal
    // "pressed=none" result.
    if (!module->IsRunning()) {
      if (n == "press-if") {
        Print("pressed", "none");
        return true;
      }
      return Fail("the module ended before \"" + Escape(text) + "\" was found");
    }
    // expect-label looks only once, so it fails on the first pass without a match. For the others,
    // the failure message reports the most specific reason from the last look: disabled, unchecked
    // toggle, no place on screen, or not found.
    if (n == "expect-label" || Clock::now() >= end) {
      if (n == "press-if") {
        Print("pressed", "none");
        return true;
      }
      if (there && !found.enabled) return Fail("\"" + Escape(found.name) + "\" stayed disabled");
      if (there && toggle) return Fail("\"" + Escape(found.name) + "\" did not become checked");
      if (there && !found.placed) return Fail("\"" + Escape(found.name) + "\" has no place on the screen");
      const char* what = kind == Kind::Label ? "label containing" : kind == Kind::CheckBox ? "check box"
                         : kind == Kind::RadioButton ? "radio button" : "push button";
      return Fail(std::string("no showing ") + what + " \"" + Escape(text) + "\"" +
                  (title.empty() ? "" : " in a window titled \"" + Escape(title) + "...\""));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (kind == Kind::Label) {
    Print("label", Escape(found.name));
  } else if (n == "wait-enabled") {
    Print("enabled", Escape(found.name));
  } else if (kind == Kind::CheckBox) {
    Print("checked", Escape(found.name));
  } else if (kind == Kind::RadioButton) {
    Print("selected", Escape(found.name));
  } else {
    Print("pressed", Escape(found.name));
    Print("pressed-window", Escape(found.window));
  }
  return true;
}

// Waits on the newest running module. When none runs, it takes the newest ended module that is not
// the one last reported. For example, after one launch and a wait-exit, a second wait-exit finds
// no other ended module and fails.
bool HostSession::WaitExit(int timeoutMs) {
  ChildProcess* m = NewestRunning();
  if (!m) {
    // Already ended (and reaped by an earlier check): report the newest.
    const auto& modules = m_host.Modules();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
      if ((*it)->Ended() && it->get() != m_lastEnded) {
        m = it->get();
        break;
      }
    }
    if (!m) return Fail("no module to wait for");
  }
  if (!m->Wait(timeoutMs)) {
    Print("exit", "timeout");
    return Fail("the module did not end in time");
  }
  // Only a successful wait records m_lastEnded, which expect-exit compares against.
  m_lastEnded = m;
  Print("exit", m->StatusText());
  if (m_script.timing) Print("exit-ms", std::to_string(Milliseconds(m_launchTime)));
  return true;
}

bool HostSession::RunStep(const HostStep& step) {
  const std::string& n = step.name;
  const auto& a = step.args;
  // Resolve returns 0 for a name it does not know, and that is turned into a failure.
  auto channel = [&](const std::string& name, int& number) {
    number = m_channels.Resolve(name);
    return number != 0 || Fail("unknown channel " + name);
  };

  if (n == "launch") return Launch({});
  if (n == "launch-args") return Launch({m_script.product, m_script.language});
  // Drops the count word that Parse kept as args[0], so launch-argv 0 launches with no arguments.
  if (n == "launch-argv") return Launch(std::vector<std::string>(a.begin() + 1, a.end()));
  // The optional number from Parse overrides --timeout for this wait only.
  if (n == "wait-status") return WaitStatus(a.empty() ? m_script.timeoutMs : std::stoi(a[0]));
  if (n == "expect-status" || n == "expect-port" || n == "expect") {
    // expect-status and expect-port use the fixed status and port blocks. For expect, the number
    // comes from the channel name in a[0]. The wanted text is always the last argument.
    int number = n == "expect-status" ? m_channels.Status() : n == "expect-port" ? m_channels.Port() : 0;
    if (n == "expect" && !channel(a[0], number)) return false;
    const std::string& want = a.back();
    const std::string got = m_channels.ReadUtf8(number);
    if (got != want)
      return Fail("channel " + std::to_string(number) + " holds \"" + Escape(got) + "\", not \"" + Escape(want) + "\"");
    return true;
  }
  if (n == "read") {
    int number;
    if (!channel(a[0], number)) return false;
    Print("channel." + std::to_string(number), Escape(m_channels.ReadUtf8(number)));
    return true;
  }
  if (n == "write") {
    int number;
    if (!channel(a[0], number)) return false;
    // WriteUtf8 returns false when the text is larger than the block.
    return m_channels.WriteUtf8(number, a[1]) || Fail("the text does not fit block " + a[0]);
  }
  if (n == "wait-channel") {
    int number;
    if (!channel(a[0], number)) return false;
    const auto end = Clock::now() + std::chrono::milliseconds(m_script.timeoutMs);
    // Polls every millisecond until the block's text equals a[1] exactly, or --timeout passes.
    while (m_channels.ReadUtf8(number) != a[1]) {
      if (Clock::now() >= end)
        return Fail("channel " + std::to_string(number) + " still holds \"" + Escape(m_channels.ReadUtf8(number)) + "\"");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  if (n == "connect") return Connect();
  if (n == "disconnect") {
    m_host.Disconnect();
    return true;
  }
  if (n == "expect-closed") {
    WakeConnection* current = m_host.Connection();
    if (!current) return Fail("there is no connection");
    if (!current->WaitClosedByPeer(m_script.timeoutMs)) return Fail("the module kept the connection open");
    Print("connection", "closed");
    return true;
  }
  if (n == "use-old") {
    if (!m_old) return Fail("there is no old connection");
    m_host.Adopt(std::move(m_old));
    Print("connection", "old");
    return true;
  }
  if (n == "expect-old-closed") {
    if (!m_old) return Fail("there is no old connection");
    if (!m_old->WaitClosedByPeer(m_script.timeoutMs)) return Fail("the module kept the old connection open");
    Print("old-connection", "closed");
    return true;
  }
  if (n == "hold-port") {
    // Never fails: a port already in use is reported as busy, and the script goes on.
    Print("hold-port", a[0] + (m_ports.Hold(std::stoi(a[0])) ? " held" : " busy"));
    return true;
  }
  if (n == "release-ports") {
    m_ports.ReleaseAll();
    return true;
  }
  if (n == "chunk") {
    m_chunk = static_cast<std::size_t>(std::stoi(a[0]));
    return true;
  }
  if (n == "announce") {
    m_announce = a[0];
    m_hasAnnounce = true;
    return true;
  }
  if (n == "wakes") {
    // Parse allows 0 here, which later makes FeedJob skip connecting and the wake bytes.
    m_wakes = std::stoi(a[0]);
    return true;
  }
  if (n == "job") {
    // The file is read in binary mode as raw bytes and converted from UTF-8 into UTF-16 units.
    std::ifstream in(a[0], std::ios::binary);
    if (!in) return Fail("cannot read " + a[0]);
    std::ostringstream text;
    text << in.rdbuf();
    return FeedJob(HostChannels::FromUtf8(text.str()));
  }
  if (n == "job-text") return FeedJob(HostChannels::FromUtf8(a[0]));
  if (n == "job-gen") {
    std::u16string job;
    const int count = std::stoi(a[0]);
    // Cycles through the lowercase letters, so job-gen 28 gives "abcdefghijklmnopqrstuvwxyzab",
    // which is 28 units long.
    for (int i = 0; i < count; ++i) job.push_back(static_cast<char16_t>(u'a' + i % 26));
    return FeedJob(job);
  }
  if (n == "byte") {
    std::vector<unsigned char> bytes;
    std::string shown;
    for (const auto& b : a) {
      // Base 0 lets std::stoi read the "0x" hex form as well as decimal, so "0xAA" and "170" both
      // give 0xAA. Both are shown as 0xAA.
      bytes.push_back(static_cast<unsigned char>(std::stoi(b, nullptr, 0)));
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", bytes.back());
      shown += (shown.empty() ? "" : ",") + std::string(buf);
    }
    // Connects only after every value is parsed. All bytes go out in one Send.
    if (!EnsureConnected()) return false;
    if (!m_host.Connection()->Send(bytes)) return Fail(m_host.Connection()->Error());
    Print("sent-bytes", shown);
    return true;
  }
  if (n == "wait-top") {
    // An invalid pattern fails the step instead of letting std::regex_error escape.
    std::regex want;
    try {
      want = std::regex(a[0]);
    } catch (const std::regex_error&) {
      return Fail("not a regular expression: " + a[0]);
    }
    const auto end = Clock::now() + std::chrono::milliseconds(m_script.timeoutMs);
    std::string title;
    for (;;) {
      const std::string id = m_desktop.TopWindow();
      // With no top window the title is empty, and a pattern that can match empty text, such as
      // ".*", is then satisfied.
      title = id.empty() ? "" : m_desktop.WindowTitle(id);
      // regex_search matches anywhere in the title unless the pattern is anchored with ^ and $.
      if (std::regex_search(title, want)) break;
      if (Clock::now() >= end) return Fail("the top window is \"" + Escape(title) + "\", not /" + a[0] + "/");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Print("top-window", Escape(title));
    return true;
  }
  if (n == "window" || n == "answer-box" || n == "key" || n == "click" || n == "screenshot" || n == "close") {
    // close always targets the main window regex, while the other steps take a[0]. FindWindow is
    // limited to the newest running module's pid, or 0 when none runs, and waits up to --timeout.
    const std::string regex = n == "close" ? MainWindowRegex() : a[0];
    const std::string id = m_desktop.FindWindow(regex, ModulePid(), m_script.timeoutMs);
    if (id.empty()) return Fail(m_desktop.Error());
    if (n == "window") {
      Print("window", Escape(m_desktop.WindowTitle(id)));
      return true;
    }
    if (n == "answer-box") {
      Print("box-title", Escape(m_desktop.WindowTitle(id)));
      return m_desktop.Key(id, "Return") || Fail(m_desktop.Error());
    }
    if (n == "key") return m_desktop.Key(id, a[1]) || Fail(m_desktop.Error());
    if (n == "click") return m_desktop.Click(id, std::stoi(a[1]), std::stoi(a[2])) || Fail(m_desktop.Error());
    if (n == "screenshot") {
      if (!m_desktop.Screenshot(id, a[1])) return Fail(m_desktop.Error());
      Print("screenshot", Escape(a[1]));
      return true;
    }
    return CloseModule(id);
  }
  if (HostScript::IsAccessibilityStep(n)) return RunAccessibilityStep(step);
  if (n == "term" || n == "kill") {
    ChildProcess* m = NewestRunning();
    if (!m) return Fail("no module runs");
    // term goes through DesktopDriver with the main window regex, while kill signals the process
    // directly.
    if (n == "term") return m_desktop.EndModule(*m, MainWindowRegex()) || Fail(m_desktop.Error());
    return m->Kill() || Fail("cannot kill the module");
  }
  if (n == "wait-exit") return WaitExit(a.empty() ? m_script.timeoutMs : std::stoi(a[0]));
  if (n == "expect-exit") {
    // Only a module that WaitExit saw ending counts here. A module ended by close or by cleanup
    // does not, until wait-exit reports it.
    if (!m_lastEnded) return Fail("no module has ended yet");
    if (m_lastEnded->StatusText() != a[0])
      return Fail("the module ended with " + m_lastEnded->StatusText() + ", not " + a[0]);
    return true;
  }
  if (n == "sleep") {
    // The argument passed IsNumber in Parse, so stoi cannot throw here.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(a[0])));
    return true;
  }
  // Reached only for a name in Shapes with no branch above.
  return Fail("unknown step " + n);
}
