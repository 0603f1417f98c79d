/*
 * Opens a product's shared-memory blocks, status semaphore and presence claim as one table, then
 * moves texts through them as NUL-ended UTF-16LE. Until Create succeeds no block is found, so
 * Write returns false, Read empty, Capacity 0 and WaitStatus false. Write publishes the first unit
 * last so a polling reader never takes a half text, and Read stops at the first NUL. FromUtf8 and
 * ToUtf8 convert at the edges and replace bad input with U+FFFD. Unlink drops the table and
 * removes the names only while no one else holds the link.
 */
#include "hostlink/HostChannels.h"

#include <atomic>
#include <cstring>

#include "os/shared/LinkPresence.h"
#include "os/shared/NamedEvent.h"
#include "os/shared/NamedSharedMemory.h"

HostChannels::HostChannels(Product product) : m_product(product) {}

HostChannels::~HostChannels() = default;

std::vector<int> HostChannels::Numbers() const {
  return {Params(), Status(), Job(), Port(), Version(), JobLength()};
}

// Names are tried first, then the decimal text of each table number. For Download, "627572" gives
// the job channel, while an upload-only number such as "527571" gives 0.
int HostChannels::Resolve(const std::string& name) const {
  if (name == "params") return Params();
  if (name == "status") return Status();
  if (name == "job") return Job();
  if (name == "port") return Port();
  if (name == "version") return Version();
  if (name == "length") return JobLength();
  for (int n : Numbers())
    if (name == std::to_string(n)) return n;
  return 0;
}

std::string HostChannels::EventName(int number) { return "QUENDAL_MUTEX_" + std::to_string(number); }

// Clears what an earlier call held, so a retry starts from nothing.
bool HostChannels::Create() {
  m_blocks.clear();
  m_status.reset();
  m_claim.reset();
  m_inUse = false;
  // Every object is opened and checked before any is written: a table with
  // one refused object is left as it was.
  for (int n : Numbers()) {
    // The port and job-length blocks are smaller; all others are kChannelSize.
    std::size_t size = kChannelSize;
    if (n == Port()) size = kPortChannelSize;
    if (n == JobLength()) size = kJobLengthChannelSize;
    auto memory = std::make_unique<NamedSharedMemory>(std::to_string(n), size);
    if (!memory->IsValid()) {
      // Another user's block is left as it is: nothing is written into it.
      m_error = (memory->IsRefused() ? "refused block /" : "cannot create block /") + std::to_string(n) +
                (memory->Error().empty() ? std::string() : ": " + memory->Error());
      // Drops the blocks opened so far, none of which has been written.
      m_blocks.clear();
      return false;
    }
    m_blocks.push_back(Block{n, size, std::move(memory)});
  }
  auto status = std::make_unique<NamedEvent>(EventName(Status()));
  if (!status->IsValid()) {
    m_error = (status->IsRefused() ? "refused semaphore /" : "cannot create semaphore /") + EventName(Status()) +
              (status->Error().empty() ? std::string() : ": " + status->Error());
    m_blocks.clear();
    return false;
  }
  auto claim = std::make_unique<LinkPresence>();
  // The claim is keyed by the status number's text, the same key HostLink's presence holds.
  if (!claim->Claim(std::to_string(Status()))) {
    // Its texts are a running module's: clearing them would cut that
    // module off from its own host.
    m_inUse = true;
    m_error = "the link of this product is in use: a module runs for another host";
    m_blocks.clear();
    return false;
  }
  m_claim = std::move(claim);
  m_status = std::move(status);
  // A block left by an earlier run may hold an old status or job text.
  for (const Block& b : m_blocks) std::memset(b.memory->Data(), 0, b.memory->Size());
  // Each Wait(0) takes one pending signal, and the loop ends when none is left, so an old signal
  // is not read as a new status.
  while (m_status->Wait(0)) {
  }
  return true;
}

const HostChannels::Block* HostChannels::Find(int number) const {
  for (const auto& b : m_blocks)
    if (b.number == number) return &b;
  return nullptr;
}

// Example: a 51200-byte block holds 25599 units and a 10-byte port block holds 4, after one unit
// for the NUL.
std::size_t HostChannels::Capacity(int number) const {
  const Block* b = Find(number);
  return b ? b->size / 2 - 1 : 0;
}

bool HostChannels::Write(int number, const std::u16string& text) {
  const Block* b = Find(number);
  // A text that is too long is refused, not cut: Write returns false and the block keeps its old
  // text.
  if (!b || text.size() > b->size / 2 - 1) return false;
  auto* p = static_cast<unsigned char*>(b->memory->Data());
  // Stores byte by byte in little-endian order, whatever the machine's byte order.
  auto store = [p](std::size_t unit, char16_t u) {
    const unsigned char le[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
    std::memcpy(p + 2 * unit, le, 2);
  };
  // The reader polls without a shared lock: empty the text first, fill in
  // the rest and the NUL, then publish the first unit with one store, so it
  // never takes a half-written text.
  store(0, 0);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Example "5099": units 1 to 3 go first, the NUL at 4, then "5" at 0. An empty text only
  // rewrites the NUL at 0.
  for (std::size_t i = 1; i < text.size(); ++i) store(i, text[i]);
  store(text.size(), 0);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!text.empty()) store(0, text[0]);
  return true;
}

bool HostChannels::WriteUtf8(int number, const std::string& text) { return Write(number, FromUtf8(text)); }

std::u16string HostChannels::Read(int number) const {
  const Block* b = Find(number);
  std::u16string out;
  if (!b) return out;
  // Volatile, so each byte is read from the mapped memory as the other process writes it. The read
  // stops at the first NUL or at the block's end.
  const auto* p = static_cast<const volatile unsigned char*>(b->memory->Data());
  for (std::size_t i = 0; i + 1 < b->size; i += 2) {
    const char16_t u = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    if (u == 0) break;
    out.push_back(u);
  }
  return out;
}

std::string HostChannels::ReadUtf8(int number) const { return ToUtf8(Read(number)); }

bool HostChannels::WaitStatus(int timeoutMs) { return m_status && m_status->Wait(timeoutMs); }

void HostChannels::ReleaseClaim() { m_claim.reset(); }

// Drops its own objects and claim first. Removal then runs only inside WhileAlone, whose result is
// returned.
bool HostChannels::Unlink() {
  m_status.reset();
  m_blocks.clear();
  m_claim.reset();
  LinkPresence check;
  return check.WhileAlone(std::to_string(Status()), [this] {
    for (int n : Numbers()) {
      NamedSharedMemory::Unlink(std::to_string(n));
      NamedEvent::Unlink(EventName(n));
    }
  });
}

std::u16string HostChannels::FromUtf8(const std::string& text) {
  std::u16string out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // A continuation byte has the form 10xxxxxx. A lead byte out of range or without its full run
  // yields U+FFFD and consumes only itself, so "\xE2\x82" gives two U+FFFD.
  auto cont = [&](std::size_t k) { return k < n && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c < 0xE0 && cont(i + 1)) {
      cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && cont(i + 1) && cont(i + 2)) {
      cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3F);
      len = 3;
      // Overlong three-byte forms and surrogate code points become U+FFFD.
      if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
    } else if (c >= 0xF0 && c < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
           (text[i + 3] & 0x3F);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    i += len;
    // Example U+1F600: 0xF600 splits into 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string HostChannels::ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one is joined. Any other surrogate becomes U+FFFD,
    // written as EF BF BD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}
