// One browser connection to the bridge: checks each message's origin and
// shape, answers it, and drives the modules it started. Everything runs on
// one thread; answers go out through `send` in the order they are made.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "BridgeModule.h"
#include "BridgeProtocol.h"
#include "FileTokens.h"
#include "OriginPolicy.h"
#include "json/JsonValue.h"

class FilePicker;

class BridgeSession {
public:
  using Send = std::function<void(const std::string& message)>;
  using ModuleFactory = std::function<std::unique_ptr<BridgeModule>(Product product)>;

  BridgeSession(OriginPolicy policy, FilePicker& picker, ModuleFactory modules, Send send);
  ~BridgeSession();

  void Handle(const std::string& message);
  // Sends news of modules that ended since the last call.
  void Poll();
  // A message too long to read: answered without an id.
  void RefuseTooLong();

private:
  struct Slot {
    Product product;
    std::unique_ptr<BridgeModule> module;
    JsonValue startedBy;  // the id of the request that started it
    bool announcedEnd = false;
  };

  void Answer(JsonValue answer, const JsonValue& id);
  void Error(bridge::ErrorCode code, const JsonValue& id, const std::string& field = {});
  void News(const Slot& slot, const char* state, const int* exit);
  void Hello(const JsonValue& message, const JsonValue& id);
  void PickFiles(const JsonValue& message, const JsonValue& id);
  void Job(const JsonValue& message, const JsonValue& id, bool upload);
  void Status(const JsonValue& id);
  void Close(const JsonValue& id);
  const char* State(Slot& slot);

  OriginPolicy m_policy;
  FilePicker& m_picker;
  ModuleFactory m_modules;
  Send m_send;
  FileTokens m_tokens;
  std::string m_origin;  // the first allowed origin; no other is served
  bool m_picking = false;
  Slot m_upload;
  Slot m_download;
};
