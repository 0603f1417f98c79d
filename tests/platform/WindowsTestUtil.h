// Helpers for the platform tests of the Windows build: unique names and a
// private temporary folder, made with the toolkit and the standard library.
#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include <wx/utils.h>

// Unique per process and call, so test programs can run side by side.
inline std::string UniqueName(const std::string& tag) {
  static std::atomic<int> counter{0};
  return "quen_test_" + std::to_string(wxGetProcessId()) + "_" + std::to_string(++counter) + "_" +
         tag;
}

// A fresh folder under the temp folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() : m_path(std::filesystem::temp_directory_path() / UniqueName("dir")) {
    std::error_code ec;
    if (!std::filesystem::create_directory(m_path, ec)) m_path.clear();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

private:
  std::filesystem::path m_path;
};
