// The module's blocks and events as Windows objects: opened by a second
// process by name, signalled across processes, and carrying the security a
// low-integrity host needs (read back from the objects themselves).
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "WindowsPeer.h"
#include "os/security/LinkObjectLabel.h"
#include "os/shared/NamedEvent.h"
#include "os/shared/NamedSharedMemory.h"
#include "os/processes/SystemVersion.h"
#include "os/WideText.h"

namespace {

std::string ReadText(const NamedSharedMemory& block) {
  const char* data = static_cast<const char*>(block.Data());
  return std::string(data, strnlen(data, block.Size()));
}

void WriteText(NamedSharedMemory& block, const std::string& text) {
  ASSERT_LT(text.size(), block.Size());
  std::memcpy(block.Data(), text.c_str(), text.size() + 1);
}

struct Handle {
  explicit Handle(HANDLE h) : h(h) {}
  ~Handle() {
    if (h) ::CloseHandle(h);
  }
  HANDLE h;
};

struct Descriptor {
  ~Descriptor() {
    if (sd) ::LocalFree(sd);
  }
  PSECURITY_DESCRIPTOR sd = nullptr;
};

struct Sid {
  explicit Sid(const wchar_t* text) { ::ConvertStringSidToSidW(text, &sid); }
  ~Sid() {
    if (sid) ::LocalFree(sid);
  }
  PSID sid = nullptr;
};

// What the label part of an object's descriptor says.
struct Label {
  bool read = false;       // GetSecurityInfo gave a descriptor
  int labelAces = 0;       // mandatory-label entries in the SACL
  bool lowIntegrity = false;
  bool mediumIntegrity = false;
  bool noWriteUp = false;
  bool noReadUp = false;
};

Label ReadLabel(HANDLE object) {
  Label label;
  PACL sacl = nullptr;
  Descriptor d;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, &sacl,
                        &d.sd) != ERROR_SUCCESS) {
    return label;
  }
  label.read = true;
  if (!sacl) return label;
  const Sid low(L"S-1-16-4096");     // SECURITY_MANDATORY_LOW_RID
  const Sid medium(L"S-1-16-8192");  // SECURITY_MANDATORY_MEDIUM_RID
  for (DWORD i = 0; i < sacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(sacl, i, &ace)) continue;
    if (static_cast<ACE_HEADER*>(ace)->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) continue;
    auto* entry = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
    ++label.labelAces;
    label.lowIntegrity = ::EqualSid(&entry->SidStart, low.sid) != 0;
    label.mediumIntegrity = ::EqualSid(&entry->SidStart, medium.sid) != 0;
    label.noWriteUp = (entry->Mask & SYSTEM_MANDATORY_LABEL_NO_WRITE_UP) != 0;
    label.noReadUp = (entry->Mask & SYSTEM_MANDATORY_LABEL_NO_READ_UP) != 0;
  }
  return label;
}

std::wstring CurrentUserSidText() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  char buffer[512];
  DWORD size = 0;
  std::wstring text;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
    wchar_t* s = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &s)) {
      text = s;
      ::LocalFree(s);
    }
  }
  ::CloseHandle(token);
  return text;
}

HANDLE OpenMappingForSecurity(const std::string& name) {
  return ::OpenFileMappingW(READ_CONTROL, FALSE, WideFromUtf8(name).c_str());
}

}  // namespace

TEST(SystemVersion, WineReportsALaterWindows) {
  // The label and the broker path depend on it.
  EXPECT_TRUE(SystemIsVistaOrLater());
}

// The host's part: write before the module looks, read what the module wrote.
TEST(NamedObjectsWin32, BytesCrossBetweenProcesses) {
  const std::string name = UniqueName("block");
  NamedSharedMemory block(name, 51200);
  ASSERT_TRUE(block.IsValid());
  EXPECT_EQ(block.Size(), 51200u);
  EXPECT_EQ(ReadText(block), "");  // fresh blocks are zero

  WriteText(block, "from the test");
  EXPECT_EQ(RunPeer({"expect", name, "51200", "from the test"}), 0);
  EXPECT_EQ(RunPeer({"expect", name, "51200", "something else"}), 2);

  EXPECT_EQ(RunPeer({"write", name, "51200", "from the peer"}), 0);
  EXPECT_EQ(ReadText(block), "from the peer");
}

TEST(NamedObjectsWin32, SignalsCrossBetweenProcesses) {
  const std::string blockName = UniqueName("echo");
  const std::string in = "QUENDAL_MUTEX_" + UniqueName("in");
  const std::string out = "QUENDAL_MUTEX_" + UniqueName("out");
  NamedSharedMemory block(blockName, 4096);
  NamedEvent inEvent(in);
  NamedEvent outEvent(out);
  ASSERT_TRUE(block.IsValid() && inEvent.IsValid() && outEvent.IsValid());

  ChildProcess peer;
  ASSERT_TRUE(StartPeer(peer, {"echo", blockName, "4096", in, out})) << peer.ErrorText();
  WriteText(block, "ping");
  inEvent.Signal();
  ASSERT_TRUE(outEvent.Wait(30000)) << "the peer never answered";
  EXPECT_EQ(ReadText(block), "echo:ping");
  ASSERT_TRUE(peer.Wait(30000));
  EXPECT_EQ(peer.ExitStatus(), 0);
}

// An auto-reset event: however often the peer signals, one wait takes all.
TEST(NamedObjectsWin32, AtMostOneSignalIsPending) {
  const std::string name = "QUENDAL_MUTEX_" + UniqueName("pending");
  NamedEvent event(name);
  ASSERT_TRUE(event.IsValid());
  ASSERT_EQ(RunPeer({"signal", name, "3"}), 0);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(50));
}

TEST(NamedObjectsWin32, APeerWaitingIsWokenAndOtherwiseTimesOut) {
  const std::string name = "QUENDAL_MUTEX_" + UniqueName("wake");
  NamedEvent event(name);
  ASSERT_TRUE(event.IsValid());
  EXPECT_EQ(RunPeer({"wait", name, "100"}), 3);

  ChildProcess waiter;
  ASSERT_TRUE(StartPeer(waiter, {"wait", name, "30000"}));
  // The peer's own handle keeps the name; signal until it has consumed one.
  const auto start = std::chrono::steady_clock::now();
  while (waiter.IsRunning() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    event.Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(waiter.Wait(1000));
  EXPECT_EQ(waiter.ExitStatus(), 0);
}

TEST(NamedObjectsWin32, ModesOfOpening) {
  const std::string name = UniqueName("modes");
  NamedSharedMemory missing(name, 4096, NamedSharedMemory::Mode::OpenExisting);
  EXPECT_FALSE(missing.IsValid());

  NamedSharedMemory owner(name, 4096, NamedSharedMemory::Mode::CreateNew);
  ASSERT_TRUE(owner.IsValid());
  NamedSharedMemory second(name, 4096, NamedSharedMemory::Mode::CreateNew);
  EXPECT_FALSE(second.IsValid()) << "CreateNew must refuse a name that exists";

  NamedSharedMemory opened(name, 4096, NamedSharedMemory::Mode::OpenExisting);
  ASSERT_TRUE(opened.IsValid());
  WriteText(owner, "shared");
  EXPECT_EQ(ReadText(opened), "shared");

  // Asking for more than the block holds maps what exists.
  NamedSharedMemory larger(name, 1 << 20);
  ASSERT_TRUE(larger.IsValid());
  EXPECT_EQ(larger.Size(), 4096u);
  EXPECT_EQ(ReadText(larger), "shared");

  EXPECT_EQ(NamedSharedMemory::FilePath(name), "");
  EXPECT_FALSE(NamedSharedMemory::Unlink(name));
}

// The label of the channel objects a process creates follows its host's
// choice: the low label with no-write-up (a low-integrity host can open and
// write them), or, for a host at medium integrity, the medium label with
// no-read-up and no-write-up (nothing at low integrity opens them at all).
TEST(NamedObjectsWin32, ChannelObjectsCarryTheLabelTheHostAskedFor) {
  struct Case {
    const char* name;
    LinkObjectLabel::Level level;
    bool low, medium, noReadUp;
  } cases[] = {
      {"low (the default)", LinkObjectLabel::Level::Low, true, false, false},
      {"medium", LinkObjectLabel::Level::Medium, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkObjectLabel::Set(c.level);
    const std::string blockName = UniqueName("label");
    const std::string eventName = "QUENDAL_MUTEX_" + UniqueName("label");
    NamedSharedMemory block(blockName, 51200);
    NamedEvent event(eventName);
    LinkObjectLabel::Set(LinkObjectLabel::Level::Low);
    ASSERT_TRUE(block.IsValid() && event.IsValid());

    const Handle mapping(OpenMappingForSecurity(blockName));
    const Handle eventHandle(::OpenEventW(READ_CONTROL, FALSE, WideFromUtf8(eventName).c_str()));
    ASSERT_TRUE(mapping.h && eventHandle.h);
    for (HANDLE h : {mapping.h, eventHandle.h}) {
      const Label label = ReadLabel(h);
      ASSERT_TRUE(label.read);
      EXPECT_EQ(label.labelAces, 1);
      EXPECT_EQ(label.lowIntegrity, c.low);
      EXPECT_EQ(label.mediumIntegrity, c.medium);
      EXPECT_TRUE(label.noWriteUp);
      EXPECT_EQ(label.noReadUp, c.noReadUp);
    }
  }
}

// The owner's block (the broker's data block) admits the current user alone.
TEST(NamedObjectsWin32, CreateNewAdmitsTheOwnerAlone) {
  const std::string name = UniqueName("owner");
  NamedSharedMemory block(name, 65536, NamedSharedMemory::Mode::CreateNew);
  ASSERT_TRUE(block.IsValid());
  const Handle mapping(OpenMappingForSecurity(name));
  ASSERT_TRUE(mapping.h);

  PACL dacl = nullptr;
  Descriptor d;
  ASSERT_EQ(::GetSecurityInfo(mapping.h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &d.sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(d.sd, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing inherited may widen it";
  ASSERT_EQ(dacl->AceCount, 1u);
  void* ace = nullptr;
  ASSERT_TRUE(::GetAce(dacl, 0, &ace));
  ASSERT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  const Sid user(CurrentUserSidText().c_str());
  ASSERT_NE(user.sid, nullptr);
  EXPECT_TRUE(::EqualSid(&allowed->SidStart, user.sid));
  // "GA" as written, or already mapped to the section's own rights.
  const ACCESS_MASK rw = SECTION_MAP_READ | SECTION_MAP_WRITE;
  EXPECT_TRUE((allowed->Mask & GENERIC_ALL) != 0 || (allowed->Mask & rw) == rw) << std::hex << allowed->Mask;

  const Label label = ReadLabel(mapping.h);
  EXPECT_TRUE(label.lowIntegrity && label.noWriteUp);

  // The owner itself still opens it, from another process too.
  EXPECT_EQ(RunPeer({"write", name, "65536", "owner"}), 0);
  EXPECT_EQ(ReadText(block), "owner");
}
