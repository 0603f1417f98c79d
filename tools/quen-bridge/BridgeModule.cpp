#include "BridgeModule.h"

#include "hostlink/HostChannels.h"
#include "hostlink/ModuleHost.h"
#include "hostlink/StringCatalog.h"
#include "os/desktop/ForeignWindows.h"
#include "os/processes/ChildProcess.h"

BridgeModule::BridgeModule(Product product, std::string program)
    : m_product(product), m_program(std::move(program)) {}

BridgeModule::~BridgeModule() = default;

BridgeModule::Start BridgeModule::Launch(const std::string& language, std::string* detail) {
  m_host = std::make_unique<ModuleHost>(m_product);
  m_title = StringCatalog::Get()
                ->GetTextIn(language, m_product == Product::Download ? "ID_VELA_STR_PRODUCT_DL" : "ID_VELA_STR_PRODUCT_UL")
                .utf8_string();
  const std::string product = m_product == Product::Download ? "QuenDL" : "QuenUL";
  if (!m_host->Prepare(std::string(kVersionRequest), ModuleHost::LaunchParameters(product, language))) {
    *detail = m_host->Error();
    // A module of this product runs for another host (another page, or
    // another program): its blocks are left alone, and so are its names.
    const bool inUse = m_host->LinkInUse();
    m_host.reset();
    return inUse ? Start::Busy : Start::Failed;
  }
  m_child = m_host->Launch(m_program, {}, [](ChildProcess& child) {
    // The bridge's stdout belongs to the browser's framing.
    child.SetOutput(ChildProcess::Output::ToStderr, ChildProcess::Output::Inherit);
    child.SetCloseOtherFiles(true);
    // The user's window outlives the page that opened it.
    child.SetOwnProcessGroup(true);
    child.SetLeaveRunning(true);
  });
  if (!m_child) {
    *detail = m_host->Error();
    return Start::Failed;
  }
  const ModuleHost::Status status = m_host->WaitStatus(kStartLimitMs);
  // From here the module marks the link as used while it runs: another
  // page's bridge may start one once it has ended.
  m_host->Channels().ReleaseClaim();
  if (status.running) return Start::Started;
  *detail = "the module's status reads \"" + status.text + "\"";
  // A second module of a product ends at once, before any status.
  if (!m_child->IsRunning() && status.text.empty()) return Start::Busy;
  return Start::Failed;
}

bool BridgeModule::SendJob(const std::string& utf8, const std::string& title, std::string* detail) {
  if (!m_host) return false;
  if (!title.empty()) m_title = title;
  const JobFeed::Result result = m_host->SendJob(HostChannels::FromUtf8(utf8), JobFeed::Options());
  if (!result.ok) *detail = result.error;
  return result.ok && !result.endedEarly;
}

bool BridgeModule::Running() { return m_child && m_child->IsRunning(); }

bool BridgeModule::Ended(std::optional<int>* exit) {
  if (!m_child || m_child->IsRunning()) return false;
  if (m_child->Exited()) *exit = m_child->ExitStatus();
  return true;
}

void BridgeModule::Quit() {
  if (!m_child || !m_child->IsRunning()) return;
  for (const ForeignWindows::Window& window : ForeignWindows::TopLevel(m_child->Pid(), true))
    if (window.title == m_title && ForeignWindows::PostClose(window.handle)) return;
  m_child->Terminate();
}

void BridgeModule::Release() {
  if (m_host && !Running()) m_host->RemoveNames();
}
