// The same on every system: a job made for Windows users behaves alike
// wherever it runs.
#include "os/files/PortableFileName.h"

namespace {

wxString AsciiUpper(const wxString& text) {
  wxString out;
  for (wxUniChar c : text) {
    const wxUint32 v = c.GetValue();
    out += (v >= 'a' && v <= 'z') ? wxUniChar(v - 'a' + 'A') : c;
  }
  return out;
}

bool IsDeviceDigit(wxUint32 c) {
  // Superscript one, two and three count as digits in COM and LPT names.
  return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
}

// With an extension too: Windows opens the device for "nul.txt" and
// "COM1.tar.gz", and drops blanks before the dot ("NUL .txt").
bool IsDeviceName(const wxString& element) {
  wxString base = element.BeforeFirst('.');
  while (base.EndsWith(" ")) base.RemoveLast();
  base = AsciiUpper(base);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return true;
  return base.length() == 4 && (base.StartsWith("COM") || base.StartsWith("LPT")) &&
         IsDeviceDigit(base[3].GetValue());
}

}  // namespace

bool PortableFileName::IsPortable(const wxString& element) {
  if (element.empty()) return false;
  for (wxUniChar c : element) {
    const wxUint32 v = c.GetValue();
    if (v < 0x20) return false;
    switch (v) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return false;
      default:
        break;
    }
  }
  const wxUniChar last = element.Last();
  if (last == '.' || last == ' ') return false;
  return !IsDeviceName(element);
}
