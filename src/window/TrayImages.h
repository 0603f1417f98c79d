// The module's own 16 x 16 pictures: the idle icon, the download window's
// icon and the two five-picture animations (an arrow moving up out of a
// tray, an arrow moving down into it). Drawn in code, so nothing is loaded.
#pragma once
#include <wx/icon.h>
#include <wx/image.h>

class TrayImages {
public:
  static constexpr int kSize = 16;
  static constexpr int kFrames = 5;

  // "ULICON_16": the idle tray icon of both modules and the upload window's.
  static wxImage IdleImage();
  // "DLICON_16": the download window's icon.
  static wxImage DownloadWindowImage();
  // Animation picture 1..kFrames of one direction (out of range clamps).
  static wxImage AnimationImage(bool upload, int frame);

  static wxIcon Idle();
  static wxIcon DownloadWindow();
  static wxIcon Animation(bool upload, int frame);
};
