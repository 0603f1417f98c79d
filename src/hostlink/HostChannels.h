// The host's side of the channel table: creates every block of one product
// with its size and the status semaphore, reads and writes their UTF-16LE
// texts, and removes the names again at the end.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "hostlink/ChannelNumbers.h"

class LinkPresence;
class NamedSharedMemory;
class NamedEvent;

class HostChannels {
public:
  struct Block {
    int number;
    std::size_t size;
    std::unique_ptr<NamedSharedMemory> memory;
  };

  explicit HostChannels(Product product);
  ~HostChannels();

  // Creates (or opens) every block and the status semaphore, clears each
  // block to the empty text and drops a stale pending signal. False with
  // Error() when an object cannot be made, or exists and is another user's
  // or open to others, or when a module or another host uses this
  // product's link now (InUse()); then nothing is written. The host's
  // mark on the link is held from here until ReleaseClaim or Unlink.
  bool Create();
  const std::string& Error() const { return m_error; }
  bool InUse() const { return m_inUse; }
  // Lets another host start a module once ours has reported its status.
  void ReleaseClaim();

  Product GetProduct() const { return m_product; }
  int Params() const { return CHANNEL_PARAMS; }
  int Version() const { return CHANNEL_VERSION; }
  int Status() const { return ChannelStatus(m_product); }
  int Job() const { return ChannelJob(m_product); }
  int Port() const { return ChannelPort(m_product); }
  int JobLength() const { return ChannelJobLength(m_product); }
  // Every number of the table for this product, in table order.
  std::vector<int> Numbers() const;
  // "params", "status", "job", "port", "version", "length" or a number
  // of the table; 0 when unknown.
  int Resolve(const std::string& name) const;

  // Texts travel as UTF-8 here and as UTF-16LE in the blocks.
  bool Write(int number, const std::u16string& text);
  bool WriteUtf8(int number, const std::string& text);
  std::u16string Read(int number) const;
  std::string ReadUtf8(int number) const;
  // size / 2 - 1 units.
  std::size_t Capacity(int number) const;

  // Waits for the status semaphore (timeoutMs < 0: no limit).
  bool WaitStatus(int timeoutMs);

  // shm_unlink every block and sem_unlink the semaphore of every channel
  // number (the module creates one for each channel it opens), unless a
  // module or another host uses the link now: then nothing is removed.
  // False when it was left in use.
  bool Unlink();

  static std::u16string FromUtf8(const std::string& text);
  // Lone surrogates become U+FFFD so that anything in a block can be shown.
  static std::string ToUtf8(const std::u16string& text);
  static std::string EventName(int number);

private:
  const Block* Find(int number) const;

  Product m_product;
  std::vector<Block> m_blocks;
  std::unique_ptr<NamedEvent> m_status;
  std::unique_ptr<LinkPresence> m_claim;
  bool m_inUse = false;
  std::string m_error;
};
