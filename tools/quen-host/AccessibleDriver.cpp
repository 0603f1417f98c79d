// What both ways of reaching the controls share: how a name matches.
#include "AccessibleDriver.h"

#include <cctype>

std::string AccessibleDriver::WithoutMnemonic(const std::string& text, char mark) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == mark) {
      if (i + 1 < text.size() && text[i + 1] == mark) {
        out.push_back(mark);
        ++i;
      }
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

bool AccessibleDriver::NameMatches(Kind kind, const std::string& name, const std::string& wanted) {
  if (kind == Kind::Label) return !wanted.empty() && name.find(wanted) != std::string::npos;
  // The script's text is taken as shown, or as a label with mnemonics.
  const std::string have = WithoutMnemonic(name);
  if (have == wanted) return true;
  const std::string want = WithoutMnemonic(wanted);
  if (have == want) return true;
  if (have.size() < want.size() + 3 || have.compare(0, want.size(), want) != 0) return false;
  // A hint after the label: a countdown, "Retry(10)", or the mnemonic
  // written out, "Quit(Q)".
  const std::string rest = have.substr(want.size());
  if (rest.front() != '(' || rest.back() != ')') return false;
  const std::string inner = rest.substr(1, rest.size() - 2);
  const bool letter = inner.size() == 1 && std::isalpha(static_cast<unsigned char>(inner[0]));
  bool digits = true;
  for (char c : inner)
    if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
  return letter || digits;
}
