#include "FileTokens.h"

#include <openssl/rand.h>

std::string FileTokens::Add(const PickedFile& file) {
  if (m_files.size() >= kMaxFiles) return {};
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  m_files[token] = file;
  return token;
}

const PickedFile* FileTokens::Find(const std::string& token) const {
  const auto it = m_files.find(token);
  return it == m_files.end() ? nullptr : &it->second;
}
