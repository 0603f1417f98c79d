// The system's own file dialog, where the user alone chooses what a page
// may send.
#pragma once
#include <string>
#include <vector>

#include "FileTokens.h"

class FilePicker {
public:
  virtual ~FilePicker() = default;
  // False when the user cancelled. Only regular files are kept.
  virtual bool Pick(bool multiple, const std::string& title, std::vector<PickedFile>* files) = 0;
};

// wxFileDialog: GTK's file chooser on Linux, the common item dialog on
// Windows.
class SystemFilePicker : public FilePicker {
public:
  bool Pick(bool multiple, const std::string& title, std::vector<PickedFile>* files) override;
};
