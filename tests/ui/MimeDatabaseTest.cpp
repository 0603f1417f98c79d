// The file-type table is entered by one thread at a time, whichever side
// asks: the list's icons on the GUI thread and the content types a
// multipart builder looks up on the upload worker's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/QuenPOSTBase.h"
#include "os/desktop/MimeDatabase.h"
#include "ui/FileTypeIcon.h"

namespace {

// Holds the table from a thread of its own for a while, then lets it go.
class Holder {
public:
  Holder() {
    m_thread = std::thread([this] {
      std::unique_lock<std::mutex> held = MimeDatabase::Hold();
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = true;
      }
      m_changed.notify_all();
      // Long enough for both lookups to reach the table on a busy machine;
      // the checks below depend on order only, never on this time.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      m_released = true;
    });
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_holding; });
  }
  ~Holder() { m_thread.join(); }
  bool Released() const { return m_released.load(); }

private:
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_holding = false;
  std::atomic<bool> m_released{false};
};

TEST(MimeDatabase, IconsAndContentTypesWaitWhileTheTableIsHeld) {
  std::atomic<bool> typedBeforeRelease{true};
  wxString contentType;
  bool releasedWhenIconCame = false;
  wxIcon icon;
  {
    Holder holder;
    std::thread worker([&] {
      contentType = QuenPOSTBase::ContentTypeOf("/home/u/sheet.ods");
      typedBeforeRelease = !holder.Released();
    });
    // An extension no other test asks for, so the list's own cache of
    // icons does not answer without the table.
    EXPECT_TRUE(GetFileTypeIcon("movie.mkv", icon));
    releasedWhenIconCame = holder.Released();
    worker.join();
  }
  EXPECT_TRUE(releasedWhenIconCame) << "the icon lookup entered the table while another thread held it";
  EXPECT_FALSE(typedBeforeRelease) << "the content type lookup entered the table while another thread held it";
  // Both got their answers once the table was free.
  EXPECT_EQ(contentType, "application/vnd.oasis.opendocument.spreadsheet");
  EXPECT_TRUE(icon.IsOk());
}

}  // namespace
