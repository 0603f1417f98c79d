/*
 * Turns the quen-host command line into a HostScript: leading options beginning with "--" fill the
 * script's fields, and every later word begins a step or is an argument of one. Each step's
 * argument count comes from a fixed table of step shapes; Parse then runs per-step checks before
 * appending the step. UsesParamsLaunch and UsesAccessibility scan the parsed steps afterwards, so
 * they are only meaningful after a successful Parse. HelpText holds the user-facing description of
 * every option and step, and it must be kept in step with the shape table.
 */
#include "HostScript.h"

#include <cctype>
#include <map>

namespace {

// How many words a step consumes after its name. Parse takes fixedArgs words first, then at most
// one optional number, then any run of byte values.
struct StepShape {
  // Words taken unconditionally. For launch-argv Parse replaces this with 1 + N from the count
  // word.
  int fixedArgs;
  bool optionalNumber;  // one more argument when the next word is a number
  bool bytes;           // one or more byte values follow
};

// The table is built once, on the first call, and shared by every later call. A step name missing
// here makes Parse reject it as unknown, even if RunStep knows it.
const std::map<std::string, StepShape>& Shapes() {
  static const std::map<std::string, StepShape> shapes = {
      {"launch", {0, false, false}},      {"launch-args", {0, false, false}},
      {"launch-argv", {1, false, false}},  // N, then N words (handled below)
      {"wait-status", {0, true, false}},  {"expect-status", {1, false, false}},
      {"expect-port", {1, false, false}}, {"read", {1, false, false}},
      {"write", {2, false, false}},       {"expect", {2, false, false}},
      {"wait-channel", {2, false, false}}, {"connect", {0, false, false}},
      {"disconnect", {0, false, false}},  {"expect-old-closed", {0, false, false}},
      {"expect-closed", {0, false, false}}, {"use-old", {0, false, false}},
      {"hold-port", {1, false, false}},   {"release-ports", {0, false, false}},
      {"chunk", {1, false, false}},       {"announce", {1, false, false}},
      {"wakes", {1, false, false}},       {"job", {1, false, false}},
      {"job-text", {1, false, false}},    {"job-gen", {1, false, false}},
      {"byte", {0, false, true}},         {"window", {1, false, false}},
      {"answer-box", {1, false, false}},  {"wait-top", {1, false, false}},  {"key", {2, false, false}},
      {"click", {3, false, false}},       {"close", {0, false, false}},
      {"term", {0, false, false}},        {"kill", {0, false, false}},
      {"wait-exit", {0, true, false}},    {"expect-exit", {1, false, false}},
      {"screenshot", {2, false, false}},  {"sleep", {1, false, false}},
      {"press", {1, false, false}},       {"press-in", {2, false, false}},
      {"press-if", {1, false, false}},    {"check", {1, false, false}},
      {"select", {1, false, false}},      {"expect-label", {1, false, false}},
      {"wait-label", {1, false, false}},  {"wait-enabled", {1, false, false}},
  };
  return shapes;
}

// Accepts only unsigned decimal text of 1 to 9 digits. The 9-digit cap keeps every accepted value
// below 1,000,000,000, so std::stoi on it cannot overflow an int. A sign, spaces or an empty
// string are rejected.
bool IsNumber(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Accepts "0x" or "0X" followed by one or two hex digits ("0x5", "0xAA"), or 1 to 3 decimal digits
// worth at most 255 ("170"). A bare "0x" has size 2, so it fails the prefix branch and then fails
// IsNumber. "0x100" is too long, and "256" fails the value check.
bool IsByte(const std::string& s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    if (s.size() > 4) return false;
    for (std::size_t i = 2; i < s.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
  }
  // The size limit of 3 comes before stoi, so only short digit strings are converted.
  return IsNumber(s) && s.size() <= 3 && std::stoi(s) <= 255;
}

}  // namespace

// True when at least one step needs AT-SPI. HostSession uses this to start the module with
// accessibility switched on.
bool HostScript::UsesAccessibility() const {
  for (const auto& s : steps)
    if (IsAccessibilityStep(s.name)) return true;
  return false;
}

// The names must match the AT-SPI steps listed in Shapes and handled by
// HostSession::RunAccessibilityStep. Parse also uses this list to demand a non-empty last
// argument.
bool HostScript::IsAccessibilityStep(const std::string& name) {
  for (const char* step : {"press", "press-in", "press-if", "check", "select", "expect-label", "wait-label",
                           "wait-enabled"})
    if (name == step) return true;
  return false;
}

// True when a step starts the module with no arguments. That is plain launch, or launch-argv whose
// count word is exactly "0" (launch-argv always has its count as args[0] after Parse). Prepare
// then writes the generated launch parameters.
bool HostScript::UsesParamsLaunch() const {
  for (const auto& s : steps)
    if (s.name == "launch" || (s.name == "launch-argv" && s.args[0] == "0")) return true;
  return false;
}

// Options are read first and stop at the first word not starting with "--". The remaining words
// are read as steps until the end. On any error it returns false at once with a message in
// `error`, and steps parsed so far stay in `steps`. Later options override earlier ones, for
// example "--version 2 --no-version" leaves no version.
bool HostScript::Parse(const std::vector<std::string>& args, std::string& error, bool& help) {
  help = false;
  std::size_t i = 0;
  // Moves `i` onto the option's value and copies it. The for loop's own ++i then steps past the
  // value, so "--lang ko launch" leaves i at "launch".
  auto value = [&](const std::string& opt, std::string& out) {
    if (i + 1 >= args.size()) {
      error = opt + " needs a value";
      return false;
    }
    out = args[++i];
    return true;
  };
  // Reads an option value that must pass IsNumber and be at least `min`. For example, "--chunk 0"
  // fails with min 1, while "--timeout 0" is accepted with min 0.
  auto number = [&](const std::string& opt, int& out, int min) {
    std::string v;
    if (!value(opt, v)) return false;
    if (!IsNumber(v) || std::stoi(v) < min) {
      error = opt + " needs a whole number of at least " + std::to_string(min);
      return false;
    }
    out = std::stoi(v);
    return true;
  };

  // rfind with position 0 is a prefix test. A step argument that begins with "--" is only reached
  // once the option part has ended, so it is never taken as an option.
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const std::string& a = args[i];
    std::string v;
    // --help returns success at once, ignoring the remaining words and skipping the check that
    // steps were given.
    if (a == "--help") {
      help = true;
      return true;
    } else if (a == "--product") {
      if (!value(a, product)) return false;
    } else if (a == "--lang") {
      if (!value(a, language)) return false;
    } else if (a == "--channels") {
      if (!value(a, channels)) return false;
      if (channels != "upload" && channels != "download") {
        error = "--channels takes upload or download";
        return false;
      }
    } else if (a == "--version") {
      if (!value(a, v)) return false;
      version = v;
    } else if (a == "--no-version") {
      // Resetting to nullopt, rather than storing an empty text, is what lets Prepare leave block
      // 527574 empty.
      version.reset();
    } else if (a == "--params") {
      if (!value(a, v)) return false;
      params = v;
    } else if (a == "--no-params") {
      noParams = true;
    } else if (a == "--module") {
      if (!value(a, module)) return false;
    } else if (a == "--home") {
      if (!value(a, home)) return false;
    } else if (a == "--title") {
      if (!value(a, title)) return false;
    } else if (a == "--timeout") {
      if (!number(a, timeoutMs, 0)) return false;
    } else if (a == "--chunk") {
      if (!number(a, chunk, 1)) return false;
    } else if (a == "--no-lock") {
      lock = false;
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--timing") {
      timing = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }

  // Each pass consumes one step name and its arguments. `i` always ends on the next step name or
  // past the end.
  while (i < args.size()) {
    HostStep step;
    step.name = args[i++];
    auto shape = Shapes().find(step.name);
    if (shape == Shapes().end()) {
      error = "unknown step " + step.name;
      return false;
    }
    int need = shape->second.fixedArgs;
    // launch-argv needs its count before the argument total is known. For example, "launch-argv 2
    // -x y" gives need = 3 and args {"2", "-x", "y"}, and RunStep later drops the count word.
    if (step.name == "launch-argv") {
      if (i >= args.size() || !IsNumber(args[i])) {
        error = "launch-argv needs a count";
        return false;
      }
      need = 1 + std::stoi(args[i]);
    }
    if (i + need > args.size()) {
      error = step.name + " needs " + std::to_string(need) + " argument(s)";
      return false;
    }
    step.args.assign(args.begin() + i, args.begin() + i + need);
    i += need;
    // Only a following word that is a plain number is taken. So "wait-status 5000 read status"
    // gives wait-status the argument "5000", while "wait-status read status" leaves it with none.
    if (shape->second.optionalNumber && i < args.size() && IsNumber(args[i])) step.args.push_back(args[i++]);
    // Byte values are collected greedily. The first word that is not a byte ends the run and is
    // then read as the next step name. byte has no fixed arguments, so an empty args list means no
    // value followed.
    if (shape->second.bytes) {
      while (i < args.size() && IsByte(args[i])) step.args.push_back(args[i++]);
      if (step.args.empty()) {
        error = "byte needs one or more values (0xAA, 170)";
        return false;
      }
    }
    // These steps feed their first argument to std::stoi in HostSession. IsNumber guarantees
    // digits only, so stoi neither throws nor overflows there.
    for (const char* numeric : {"chunk", "wakes", "job-gen", "sleep", "hold-port", "expect-port"}) {
      if (step.name == numeric && !IsNumber(step.args[0])) {
        error = step.name + " needs a whole number";
        return false;
      }
    }
    // chunk 0 would give the job feed a chunk size of zero, so it is rejected here, like the
    // --chunk option.
    if (step.name == "chunk" && std::stoi(step.args[0]) < 1) {
      error = "chunk needs at least 1";
      return false;
    }
    // args[1] and args[2] are X and Y. A single leading minus is allowed for edge-relative
    // coordinates, so "-20" passes while "--20" and "-" do not.
    if (step.name == "click") {
      for (int k = 1; k <= 2; ++k) {
        const std::string& c = step.args[k];
        if (!IsNumber(c[0] == '-' ? c.substr(1) : c)) {
          error = "click needs whole-number coordinates";
          return false;
        }
      }
    }
    // The text is always the last argument: LABEL for press-in (after TITLE) and the only argument
    // otherwise. An empty text is rejected for every AT-SPI step.
    if (IsAccessibilityStep(step.name) && step.args.back().empty()) {
      error = step.name + " needs a non-empty text";
      return false;
    }
    steps.push_back(step);
  }
  // A command line with options but no step is a usage mistake, except for --help, which returned
  // earlier.
  if (steps.empty()) {
    error = "no steps given";
    return false;
  }
  return true;
}

// Returns a static raw string literal, so the pointer stays valid for the whole program run.
const char* HostScript::HelpText() {
  return R"HELP(quen-host: the host's side of the transfer module's link, as a script.

Usage: quen-host [OPTIONS] STEP [ARGS] [STEP [ARGS] ...]

Before the first step quen-host creates every block of the product's channel
table with its size, clears them, creates the status semaphore and drops a
stale signal; it writes the version request into 527574 and the launch
parameters into 527570. After the last step (or the first failing one) it
closes its connections, ends a module that still runs (SIGTERM, then SIGKILL
after 5 s), and unlinks every block and every QUENDAL_MUTEX_N semaphore of
the table.

Options:
  --product TEXT    product text for the launch parameters and launch-args
                    (default QuenUL; any text, e.g. "quenul", is accepted)
  --lang TEXT       language code (default en)
  --channels upload|download
                    channel numbers to use; default: download for "QuenDL",
                    upload for any other product text
  --version TEXT    version request written into 527574 (default 1.0.0.13)
  --no-version      leave 527574 empty
  --params TEXT     exact text for 527570 instead of the generated
                    {"product":"...","language":"..."} (e.g. bad JSON)
  --no-params       leave 527570 empty
                    (the generated object is written only when a step
                    launches without arguments, or always with --params)
  --module PATH     module program (default $QUEN_MODULE, else
                    ../../src/app/quenmodule beside this program)
  --home DIR        HOME for the module (its single-instance lock lives there)
  --title REGEX     title of the module's main window, for close (default
                    ^QuenUL\+$ or ^QuenDL\+$; a job's "ProgramTitle" changes it)
  --timeout MS      time limit of every wait (default 30000)
  --chunk N         job chunk size in UTF-16 units (default 25599)
  --keep            do not unlink the blocks and semaphores at the end
  --no-lock         do not wait for other quen-host runs of this user (by
                    default runs take turns: they share the fixed block
                    names, semaphores and ports)
  --timing          also print status-ms= (launch to status signal), job-ms=
                    (one job exchange) and exit-ms= (launch to end) lines
  --help            this text

Steps:
  launch            start the module without arguments (parameters in 527570)
  launch-args       start it with the two arguments PRODUCT LANG
  launch-argv N A1..AN
                    start it with exactly these N arguments
  wait-status [MS]  wait for the status semaphore (stops early when the
                    module ends); prints signalled=, status= and, when the
                    status ends in "Running", port=. Never fails by itself:
                    check with expect-status
  expect-status TEXT, expect-port N
                    fail unless the status / port block holds this text
  read CH           print channel.NUMBER=TEXT
  write CH TEXT     write TEXT into a block
  expect CH TEXT    fail unless the block holds TEXT
  wait-channel CH TEXT
                    wait until the block holds TEXT
                    (CH: params, status, job, port, version, length or a
                    channel number of the table)
  connect           open a new connection to 127.0.0.1:PORT (PORT from the
                    port block); the previous one is kept open as "old"
  disconnect        close the current connection
  expect-old-closed fail unless the module closes the old connection
  expect-closed     fail unless the module closes the current connection
                    (it keeps the first one until that one closes)
  use-old           close the current connection and go on with the old
                    one (prints connection=old)
  hold-port N       listen on 127.0.0.1:N so that the module must skip N
                    (prints hold-port=N held|busy)
  release-ports     stop listening on held ports
  chunk N           chunk size for the following jobs
  announce TEXT     length text written for the next job only (default: the
                    job's true length in UTF-16 units)
  wakes N           wake bytes (0xAA) sent with the next job only (default 1;
                    0: the job is fed to an exchange already running)
  job FILE          feed a job from a UTF-8 file
  job-text TEXT     feed TEXT as a job
  job-gen N         feed a generated job of N characters
                    A job: write the length into CHANNEL_JOB_LENGTH, the first
                    chunk into CHANNEL_JOB, send the wake byte(s) (connecting
                    first when no connection is open); write each next chunk
                    when CHANNEL_JOB reads "Complete"; wait for the empty
                    text. Prints job.announced=, job.chunks= (sizes of the
                    chunks taken), job.sent= (units), job.end=empty (normal)
                    or job.end=early (the module ended the exchange before
                    all chunks were taken). Chunks never split a surrogate
                    pair and are never the text "Complete".
  byte B [B...]     send these bytes in one write (0x55, 170, ...)
  window REGEX      wait for a visible module window titled REGEX; prints
                    window=TITLE
  wait-top REGEX    wait until the highest visible window in the stacking
                    order is titled REGEX; prints top-window=TITLE
  answer-box REGEX  wait for a visible message box titled REGEX (e.g.
                    '^(Alert|알림)$'), print box-title=TITLE, press Return
  key REGEX KEY     press KEY (xdotool name) in the window titled REGEX
  click REGEX X Y   click at X,Y in that window (negative: from the right or
                    bottom edge)
  close             press the Close button of the module window and wait
                    for the module to end; when its close dialog asks, choose
                    Quit (Alt+Q) and print close-dialog=quit. For a window
                    that stays (close mode 1, Minimize) use click instead
  term, kill        send SIGTERM / SIGKILL to the module
  wait-exit [MS]    wait for the newest running module to end; prints
                    exit=STATUS (0..255 or "signal N")
  expect-exit STATUS
                    fail unless the last ended module ended so
  screenshot REGEX FILE
                    save the window titled REGEX as an image
  sleep MS          pause (for demonstrations)

Steps by visible text (AT-SPI; run quen-host under
tools/quen-host/a11y-session.sh). When a script has one of them, the
module is started with GTK_A11Y=atspi and without NO_AT_BRIDGE. Texts are
UTF-8 (English or Korean labels alike); every step waits up to --timeout
and looks in all showing windows of the newest running module:
  press LABEL       press the push button LABEL (exact, mnemonic
                    underscores removed; a countdown or a written-out
                    mnemonic after it is allowed: "Retry" presses
                    "Retry(10)", "Quit" presses "Quit(Q)") once it is
                    enabled; prints pressed=NAME, pressed-window=TITLE
  press-in TITLE LABEL
                    the same, only in windows whose title starts with TITLE
  press-if LABEL    press LABEL if it shows before the module ends (e.g. a
                    close dialog's "Quit"); prints pressed=none otherwise
  check LABEL       tick the check box LABEL (left as is when ticked);
                    prints checked=NAME
  select LABEL      choose the radio button LABEL; prints selected=NAME
  expect-label TEXT fail unless a label (static text) now contains TEXT;
                    prints label=FULL TEXT
  wait-label TEXT   wait until a label contains TEXT; prints label=FULL TEXT
  wait-enabled LABEL
                    wait until the push button LABEL is enabled; prints
                    enabled=NAME

Output: one KEY=VALUE line per fact on stdout, in step order; texts have
backslash, line breaks, tabs and other control characters escaped as \\, \n,
\r, \t and \xNN. launched=PID, connected=PORT, sent-bytes=..., error=TEXT
on a failing step. Diagnostics go to stderr, and so does the module's own
output.

Exit status: 0 when every step succeeded, 1 when a step failed, 2 on a
usage mistake.

Example:
  quen-host --product QuenUL --lang en launch wait-status \
            job-text '{"files":[]}' byte 0x55 close wait-exit
)HELP";
}
