// Environment variables restored after a test, and a private temporary
// folder removed with everything in it.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ScopedEnv {
public:
  // value nullptr unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_had) {
      setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_name;
  std::string m_old;
  bool m_had = false;
};

// A fresh folder (mode 0700) under the temp dir, removed with everything in it.
class TempDir {
public:
  TempDir() {
    std::string pattern = "/tmp/quen_test_XXXXXX";
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

// `base` with folders of Korean names made below it until the path is at
// least 400 characters long, past the 260 Windows reads without its raw
// form; each name keeps within the 255 bytes a Linux name may take.
inline std::string MakeLongFolder(const std::string& base) {
  std::string path = base;
  std::size_t characters = 0;
  for (unsigned char c : path) characters += (c & 0xC0) != 0x80;
  // "폴더" twenty times and a number: 41 characters, 121 bytes.
  std::string name;
  for (int i = 0; i < 20; ++i) name += "\xED\x8F\xB4\xEB\x8D\x94";
  for (int level = 0; characters < 400; ++level) {
    path += "/" + name + std::to_string(level % 10);
    characters += 42;
  }
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
  return path;
}
