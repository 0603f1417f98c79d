// Names that every system we ship for reads as a file or folder of exactly
// that name. Windows reads some names as something else: a device (CON,
// NUL, COM1, LPT1, CONIN$ and the like, with or without an extension, in any
// letter case), an alternate data stream (a ":" in the name), or a shorter
// name (a trailing "." or " " is dropped); it refuses <>"|?* and control
// characters outright.
#pragma once
#include <wx/string.h>

class PortableFileName {
public:
  // One path element (no separators). False for the names above and for an
  // empty element. A device name is the text before the first "." with
  // trailing blanks dropped: CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM or
  // LPT followed by a digit 0-9 or a superscript 1-3 (Windows takes those
  // for digits).
  static bool IsPortable(const wxString& element);
};
