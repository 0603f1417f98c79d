// One named block holding a NUL-terminated UTF-16LE text, with its event.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <wx/string.h>

class NamedSharedMemory;
class NamedEvent;

class SharedMemoryChannel {
public:
  // Creates or opens block "NUMBER" of `sizeBytes` and event
  // "QUENDAL_MUTEX_NUMBER". Reports nothing; see IsValid(). Either of them
  // found to be another user's, or open to others, leaves the channel
  // invalid and refused.
  SharedMemoryChannel(int number, std::size_t sizeBytes);
  ~SharedMemoryChannel();

  bool IsValid() const;
  // Why the channel was refused; empty when it was not.
  const std::string& Refusal() const { return m_refusal; }
  int GetNumber() const { return m_number; }
  // size / 2 - 1 characters (UTF-16 units).
  std::size_t Capacity() const;

  // An invalid channel reads as the empty text and ignores writes; a text
  // longer than the capacity is cut.
  wxString ReadText();
  void WriteText(const wxString& text);
  void Signal();

  // The same in raw UTF-16 units, for callers that join chunks which may
  // split a surrogate pair.
  std::u16string ReadUnits();
  void WriteUnits(const std::u16string& units);

  // Conversions between wxString (UTF-32 here) and UTF-16. A lone surrogate
  // reads as U+FFFD.
  static std::u16string ToUtf16(const wxString& text);
  static wxString FromUtf16(const std::u16string& units);

private:
  int m_number;
  std::size_t m_size;
  std::unique_ptr<NamedSharedMemory> m_block;
  std::unique_ptr<NamedEvent> m_event;
  std::mutex m_lock;
  std::string m_refusal;
};
