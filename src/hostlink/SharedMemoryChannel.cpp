#include "hostlink/SharedMemoryChannel.h"

#include <string>

#include "os/shared/NamedEvent.h"
#include "os/shared/NamedSharedMemory.h"

SharedMemoryChannel::SharedMemoryChannel(int number, std::size_t sizeBytes)
    : m_number(number), m_size(sizeBytes) {
  const std::string name = std::to_string(number);
  m_block = std::make_unique<NamedSharedMemory>(name, sizeBytes);
  if (m_block->IsRefused()) m_refusal = m_block->Error();
  if (!m_block->IsValid() || m_block->Size() < sizeBytes || sizeBytes < 2) {
    m_block.reset();
    return;
  }
  m_event = std::make_unique<NamedEvent>("QUENDAL_MUTEX_" + name);
  if (m_event->IsRefused()) {
    // Whoever holds the semaphore could signal or swallow our signals.
    m_refusal = m_event->Error();
    m_event.reset();
    m_block.reset();
  }
}

SharedMemoryChannel::~SharedMemoryChannel() = default;

bool SharedMemoryChannel::IsValid() const { return m_block != nullptr; }

std::size_t SharedMemoryChannel::Capacity() const { return m_size / 2 - 1; }

std::u16string SharedMemoryChannel::ReadUnits() {
  std::u16string units;
  if (!m_block) return units;
  std::lock_guard<std::mutex> hold(m_lock);
  const auto* bytes = static_cast<const unsigned char*>(m_block->Data());
  // Up to the first NUL, or the whole block when it holds none.
  const std::size_t limit = m_size / 2;
  for (std::size_t i = 0; i < limit; ++i) {
    const char16_t u = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return units;
}

void SharedMemoryChannel::WriteUnits(const std::u16string& units) {
  if (!m_block) return;
  std::size_t n = units.size();
  const std::size_t cap = Capacity();
  if (n > cap) {
    n = cap;
    // Never leave half of a surrogate pair at the cut.
    if (n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  auto* bytes = static_cast<unsigned char*>(m_block->Data());
  for (std::size_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
  }
  bytes[2 * n] = 0;
  bytes[2 * n + 1] = 0;
}

wxString SharedMemoryChannel::ReadText() { return FromUtf16(ReadUnits()); }

void SharedMemoryChannel::WriteText(const wxString& text) { WriteUnits(ToUtf16(text)); }

void SharedMemoryChannel::Signal() {
  if (m_event && m_event->IsValid()) m_event->Signal();
}

std::u16string SharedMemoryChannel::ToUtf16(const wxString& text) {
  std::u16string out;
  out.reserve(text.length());
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
    // Where wxString holds UTF-16 (Windows) a character beyond the BMP comes
    // as its two surrogates: they go over as they are.
    wxString::const_iterator next = it + 1;
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && next != text.end() &&
        (*next).GetValue() >= 0xDC00 && (*next).GetValue() <= 0xDFFF) {
      out.push_back(static_cast<char16_t>(c));
      out.push_back(static_cast<char16_t>((*next).GetValue()));
      it = next;
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      const wxUint32 v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(u'\xFFFD');
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

wxString SharedMemoryChannel::FromUtf16(const std::u16string& units) {
  wxString out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      if (sizeof(wchar_t) == 2) {
        // wxString holds UTF-16 (Windows): the pair is the character.
        out += static_cast<wchar_t>(u);
        out += static_cast<wchar_t>(units[i + 1]);
      } else {
        out += wxUniChar(0x10000 + ((static_cast<wxUint32>(u) - 0xD800) << 10) +
                         (static_cast<wxUint32>(units[i + 1]) - 0xDC00));
      }
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += wxUniChar(0xFFFD);
    } else {
      out += wxUniChar(static_cast<wxUint32>(u));
    }
  }
  return out;
}
