// Helpers for the platform tests of the Windows build: unique names and a
// private temporary folder, made with the toolkit and the standard library.
#pragma once
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <wx/utils.h>

// Unique per process and call, so test programs can run side by side. Wine
// hands out the same process ids run after run: a random part keeps names
// apart from what a stopped run left behind.
inline std::string UniqueName(const std::string& tag) {
  static std::atomic<int> counter{0};
  static const unsigned salt = std::random_device{}();
  return "quen_test_" + std::to_string(wxGetProcessId()) + "_" + std::to_string(salt) + "_" +
         std::to_string(++counter) + "_" + tag;
}

// A fresh folder under the temp folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    for (int i = 0; i < 100 && !ec; ++i) {
      const std::filesystem::path path = base / UniqueName("dir");
      if (std::filesystem::create_directory(path, ec)) {
        m_path = path;
        return;
      }
    }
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
