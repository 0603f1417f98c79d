// Entry point of in-process GUI test programs: a real wxApp, then GoogleTest.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/uilocale.h>

namespace {
class TestApp : public wxApp {
public:
  bool OnInit() override {
    wxUILocale::UseDefault();
    wxLog::SetActiveTarget(new wxLogStderr);
    return true;
  }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  wxApp::SetInstance(new TestApp);
  int c = 1;
  char* v[] = {argv[0], nullptr};
  if (!wxEntryStart(c, v) || !wxTheApp->CallOnInit()) return 2;
  int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
