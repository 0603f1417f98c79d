// The command line of quen-host: options, then a sequence of steps.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct HostStep {
  std::string name;
  std::vector<std::string> args;
};

struct HostScript {
  std::string product = "QuenUL";
  std::string language = "en";
  // "upload" or "download"; empty: from the product text (QuenDL: download).
  std::string channels;
  std::optional<std::string> version = std::string("1.0.0.13");
  std::optional<std::string> params;  // exact text for block 527570
  bool noParams = false;
  std::string module;  // empty: $QUEN_MODULE or the build tree's quenmodule
  std::string home;    // HOME for the module; empty: inherited
  std::string title;   // main window title regex; empty: ^QuenUL\+$ / ^QuenDL\+$
  int timeoutMs = 30000;
  int chunk = 25599;
  bool keep = false;
  bool lock = true;  // one quen-host at a time per user (the names are fixed)
  bool timing = false;
  std::vector<HostStep> steps;

  // Parses argv after the program name. False with `error` on a usage
  // mistake; `help` set for --help.
  bool Parse(const std::vector<std::string>& args, std::string& error, bool& help);
  bool UsesParamsLaunch() const;
  // Whether a step reaches the module's controls by their texts (AT-SPI).
  bool UsesAccessibility() const;
  static bool IsAccessibilityStep(const std::string& name);

  static const char* HelpText();
};
