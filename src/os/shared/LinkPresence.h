// Who uses the host link of one product now: the module while its window is
// linked, and the host that prepares and starts it. A second host finds the
// link in use and leaves the blocks alone, rather than clearing the texts
// of a module that runs for someone else.
// POSIX: a file lock on the status block's own file (no new name): shared
// while held, taken exclusively for a moment by a host that claims.
// Windows: the mutex "QUENDAL_LINK_N" (N the status block's number), which
// exists while anybody holds it; a host claims only by creating it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class LinkPresence {
public:
  LinkPresence() = default;
  ~LinkPresence();
  LinkPresence(const LinkPresence&) = delete;
  LinkPresence& operator=(const LinkPresence&) = delete;

  // The module's mark, for as long as its window is linked. The status
  // block exists (the module has opened it). False when it cannot be held.
  bool Hold(const std::string& statusBlock);
  // A host's mark: false, and nothing held, when a module or another host
  // holds a mark on this link.
  bool Claim(const std::string& statusBlock);
  // True when nobody else holds a mark; then `work` (removing the names)
  // ran while others were kept out. Releases this object's own mark first.
  bool WhileAlone(const std::string& statusBlock, const std::function<void()>& work);
  bool IsHeld() const { return m_mark != kNone; }
  void Release();

private:
  using Mark = std::intptr_t;  // a descriptor, or a HANDLE
  static constexpr Mark kNone = -1;
  Mark m_mark = kNone;
};
