// The answer handshake between a worker thread and its window, and the
// release that lets a window stop a worker blocked on a question.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <wx/frame.h>

#include "hostlink/TransferEvent.h"
#include "hostlink/WorkerQuestion.h"
#include "support/WxTestUtil.h"

namespace {

constexpr int kGiveUp = 1017;
constexpr int kRetry = 1016;
constexpr int kClosed = 5101;
constexpr int kSaveAs = 4005;

// A worker with the two questions of the download worker; its thread asks
// the questions the test hands it, one after the other.
class Worker {
public:
  explicit Worker(wxEvtHandler* window) : m_window(window) {}
  ~Worker() { Stop(); }

  void Run(std::vector<wxEventType> questions) {
    m_thread = std::thread([this, questions] {
      for (wxEventType type : questions) {
        wxCommandEvent event = MakeTransferEvent(type);
        WorkerQuestion& q = type == EVT_TRANSFER_FILE_EXISTS ? fileExists : networkError;
        answers.push_back(q.Ask(m_window, event));
        ++asked;
      }
      PostTransferEvent(m_window, MakeTransferEvent(EVT_TRANSFER_ALL_DONE));
    });
  }

  // What a window's StopWorker does: flag, release, wait for the thread.
  void Stop() {
    stopFlag = true;
    networkError.Release();
    fileExists.Release();
    if (m_thread.joinable()) m_thread.join();
  }

  WorkerQuestion networkError{kGiveUp};
  WorkerQuestion fileExists{kClosed};
  std::atomic<bool> stopFlag{false};
  std::atomic<int> asked{0};
  std::vector<WorkerAnswer> answers;  // read after the thread ended

private:
  wxEvtHandler* m_window;
  std::thread m_thread;
};

// A window that hands each question to a test-provided reaction.
class QuestionWindow : public wxFrame {
public:
  QuestionWindow() : wxFrame(nullptr, wxID_ANY, "questions") {
    Bind(EVT_TRANSFER_NETWORK_ERROR, &QuestionWindow::OnQuestion, this, 0);
    Bind(EVT_TRANSFER_FILE_EXISTS, &QuestionWindow::OnQuestion, this, 0);
    Bind(EVT_TRANSFER_ALL_DONE, [this](wxCommandEvent&) { done = true; }, 0);
  }
  std::function<void(wxCommandEvent&)> onQuestion;
  std::vector<wxEventType> questionsSeen;
  bool done = false;

private:
  void OnQuestion(wxCommandEvent& event) {
    questionsSeen.push_back(event.GetEventType());
    if (onQuestion) onQuestion(event);
  }
};

struct WindowCloser {
  wxFrame* w;
  ~WindowCloser() { w->Destroy(); }
};

TEST(WorkerQuestion, TheWindowsAnswerReleasesTheWorker) {
  const struct {
    const char* name;
    wxEventType type;
    int code;
    wxString text;
  } cases[] = {
      {"network error, retry", EVT_TRANSFER_NETWORK_ERROR, kRetry, ""},
      {"network error, give up", EVT_TRANSFER_NETWORK_ERROR, kGiveUp, ""},
      {"file exists, save as", EVT_TRANSFER_FILE_EXISTS, kSaveAs,
       wxString::FromUTF8("/home/kim/받은 파일 (1).txt")},
      {"file exists, resume", EVT_TRANSFER_FILE_EXISTS, 4003, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = new QuestionWindow;
    WindowCloser closer{window};
    auto worker = std::make_unique<Worker>(window);
    window->onQuestion = [&](wxCommandEvent& event) {
      WorkerQuestion& q =
          event.GetEventType() == EVT_TRANSFER_FILE_EXISTS ? worker->fileExists
                                                           : worker->networkError;
      EXPECT_TRUE(q.IsWaitingFor(event));
      // The worker stays blocked while the window decides.
      EXPECT_EQ(worker->asked.load(), 0);
      EXPECT_TRUE(q.Answer(c.code, c.text));
      EXPECT_FALSE(q.Answer(9999)) << "a second answer must be dropped";
    };
    worker->Run({c.type});
    ASSERT_TRUE(PumpUntil([&] { return window->done; }));
    worker->Stop();
    ASSERT_EQ(worker->answers.size(), 1u);
    EXPECT_EQ(worker->answers[0].code, c.code);
    EXPECT_EQ(worker->answers[0].text, c.text);
    EXPECT_FALSE(worker->answers[0].stopped);
    EXPECT_EQ(window->questionsSeen, std::vector<wxEventType>{c.type});
  }
}

TEST(WorkerQuestion, StoppingReleasesAWorkerBlockedOnAQuestion) {
  const struct {
    const char* name;
    wxEventType type;
    int stoppedCode;
  } cases[] = {
      {"network error", EVT_TRANSFER_NETWORK_ERROR, kGiveUp},
      {"file exists", EVT_TRANSFER_FILE_EXISTS, kClosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = new QuestionWindow;
    WindowCloser closer{window};
    Worker worker(window);
    bool stopped = false;
    // The window stops the worker from inside the question handler, without
    // answering and without handling events while it waits, as a close
    // request arriving at that moment would.
    window->onQuestion = [&](wxCommandEvent&) {
      worker.Stop();
      stopped = true;
    };
    worker.Run({c.type, c.type});
    ASSERT_TRUE(PumpUntil([&] { return stopped; }));
    ASSERT_EQ(worker.answers.size(), 2u);
    for (const WorkerAnswer& a : worker.answers) {
      EXPECT_EQ(a.code, c.stoppedCode);
      EXPECT_TRUE(a.stopped);
      EXPECT_TRUE(a.text.empty());
    }
    // The second question, asked after the release, was never posted: the
    // end event follows the first question directly.
    ASSERT_TRUE(PumpUntil([&] { return window->done; }));
    EXPECT_EQ(window->questionsSeen.size(), 1u);
  }
}

TEST(WorkerQuestion, AQuestionOfAnEndedWorkerDoesNotReachItsSuccessor) {
  auto* window = new QuestionWindow;
  WindowCloser closer{window};
  auto first = std::make_unique<Worker>(window);
  std::unique_ptr<Worker> second;
  std::vector<bool> waitingFor;
  int handled = 0;
  window->onQuestion = [&](wxCommandEvent& event) {
    ++handled;
    if (handled == 1) {
      // Stop the first worker, start its successor, and let the first
      // question's event still be handled afterwards.
      first->Stop();
      second = std::make_unique<Worker>(window);
      wxCommandEvent again(event);
      window->GetEventHandler()->AddPendingEvent(again);
      second->Run({EVT_TRANSFER_NETWORK_ERROR});
      return;
    }
    // Handled in order: the re-queued stale question, then the successor's.
    waitingFor.push_back(second->networkError.IsWaitingFor(event));
    if (second->networkError.IsWaitingFor(event)) second->networkError.Answer(kRetry);
  };
  first->Run({EVT_TRANSFER_NETWORK_ERROR});
  ASSERT_TRUE(PumpUntil([&] { return second && second->asked.load() == 1; }));
  second->Stop();
  EXPECT_EQ(waitingFor, (std::vector<bool>{false, true}));
  ASSERT_EQ(second->answers.size(), 1u);
  EXPECT_EQ(second->answers[0].code, kRetry);
  EXPECT_FALSE(second->answers[0].stopped);
  EXPECT_FALSE(second->networkError.Answer(kGiveUp));
}

}  // namespace
