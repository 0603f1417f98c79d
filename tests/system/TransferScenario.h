// One transfer as a user makes it, end to end: source files in a fresh
// folder, a job for quen-host's `job FILE` step, the real module driven by
// the real quen-host inside an accessibility session (steps press buttons
// by their labels), and the reference server's logs read back afterwards.
// Both modules' system tests use it.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "json/JsonValue.h"

// A job's JSON text, built from key/value pairs. Values are raw JSON
// (Str() quotes a text), so a test can also give numbers and booleans.
class JobText {
public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  explicit JobText(std::string product) : m_product(std::move(product)) {}
  JobText& Property(const std::string& key, const std::string& rawValue);
  JobText& File(const Pairs& entry);
  JobText& PostData(const std::string& header, const std::string& value);
  std::string Text() const;

  static std::string Str(const std::string& utf8);

private:
  std::string m_product;
  Pairs m_property;
  std::vector<Pairs> m_files;
  Pairs m_postDatas;
};

struct HostRun {
  std::string status;  // quen-host's exit: "0", "1", "signal N", "time limit"
  std::string out;
  std::string err;
};

struct HostOptions {
  std::string product = "QuenUL";
  std::string lang = "en";
  std::string home;  // empty: a fresh one, removed afterwards
  std::vector<std::pair<std::string, std::string>> env;  // for quen-host and the module
  int stepTimeoutMs = 60000;                                // each waiting step
  int limitMs = 600000;                                     // the whole run
};

class TransferScenario {
public:
  TransferScenario();
  ~TransferScenario();
  TransferScenario(const TransferScenario&) = delete;
  TransferScenario& operator=(const TransferScenario&) = delete;

  // A file of `size` bytes below the scenario's folder, its content drawn
  // from `seed`; returns its full path. Folders on the way are created.
  std::string MakeFile(const std::string& relative, std::int64_t size, unsigned seed);
  // Writes the job as UTF-8 into the folder; returns its path.
  std::string WriteJob(const JobText& job, const std::string& name = "job.json");
  std::string Path(const std::string& relative) const { return dir + "/" + relative; }

  // Feeds the job, then runs a case's steps in which "$BASE" stands for
  // the server's address, known only now.
  HostRun RunJob(const HostOptions& options, const JobText& job, const std::vector<std::string>& steps,
                 const std::string& base);
  // quen-host OPTIONS launch-args wait-status STEPS..., inside
  // tools/quen-host/a11y-session.sh.
  HostRun Run(const HostOptions& options, const std::vector<std::string>& steps) const;

  std::string dir;
};

// SHA-256 of a file in hex; empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);
bool FileExists(const std::string& path);
std::int64_t FileSize(const std::string& path);  // -1 when missing
// The server's JSON lines, parsed (lines that do not parse are left out).
std::vector<JsonValue> ParseJsonLines(const std::vector<std::string>& lines);
// The value of the first form field `name` of a logged request; "" if none.
std::string Field(const JsonValue& request, const std::string& name);
bool HasField(const JsonValue& request, const std::string& name);
// Form fields of a request in order, as "name=value" texts.
std::vector<std::string> FieldNames(const JsonValue& request);
// A request header, whatever the letter case of its name; "" when absent.
std::string Header(const JsonValue& request, const std::string& name);
// Logged requests whose field `_action` is `action` (upload page).
std::vector<JsonValue> WithAction(const std::vector<JsonValue>& requests, const std::string& action);
// Reports of the report page with this "_action".
std::vector<JsonValue> ReportsOf(const std::vector<JsonValue>& reports, const std::string& action);
// Every line of `out` that starts with `key=`, the key taken off.
std::vector<std::string> OutputValues(const std::string& out, const std::string& key);

// Checks of a run of either module (anything with a HostRun `host`).
// The close dialog asked, and Quit was chosen in it.
template <class Run>
void QuitInCloseDialog(const Run& run) {
  const auto pressed = OutputValues(run.host.out, "pressed");
  const auto windows = OutputValues(run.host.out, "pressed-window");
  ASSERT_FALSE(pressed.empty());
  EXPECT_EQ(pressed.back().rfind("Quit", 0), 0u) << run.host.out;
  EXPECT_EQ(windows.back(), "Alert") << run.host.out;
}

// SIGTERM is a quit: the module ends with 0 whatever dialog is up.
template <class Run>
void EndedWithZero(const Run& run) {
  EXPECT_EQ(OutputValues(run.host.out, "exit"), std::vector<std::string>{"0"}) << run.host.err;
}
