// Which integrity label the host-link objects that this process creates
// carry on Windows (blocks and events made by "create or open"). A host
// that ran inside a protected-mode browser (low integrity) needs the low
// label to reach them; a host at medium integrity asks for the medium label
// with no-read-up and no-write-up, so that no low-integrity process of the
// session can read or write them. POSIX systems have no labels: the
// objects are the user's own with mode 0600 either way.
#pragma once

class LinkObjectLabel {
public:
  enum class Level { Low, Medium };
  // Process-wide; set before the first object is made. The default is Low,
  // the rule for hosts that say nothing.
  static void Set(Level level);
  static Level Get();
};
