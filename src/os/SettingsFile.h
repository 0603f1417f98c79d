// Where the module keeps its one persistent setting.
#pragma once
#include <string>

// CONFIG/quendal/QuenDL5.conf, CONFIG being $XDG_CONFIG_HOME or ~/.config;
// the empty text when no home folder is known.
std::string SettingsFilePath();
// Creates the folder of SettingsFilePath() (mode 0700) when missing.
bool EnsureSettingsFolder();
