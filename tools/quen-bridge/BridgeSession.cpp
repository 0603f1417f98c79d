#include "BridgeSession.h"

#include "BridgeJob.h"
#include "FilePicker.h"
#include "hostlink/StringCatalog.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

using bridge::ErrorCode;

namespace {

JsonValue Str(const std::string& text) { return JsonValue::MakeString(text); }
JsonValue Int(long long n) { return JsonValue::MakeInteger(std::to_string(n)); }

std::string Text(const char* language, const char* key) {
  return StringCatalog::Get()->GetTextIn(language, key).utf8_string();
}

const char* ProductName(Product p) { return p == Product::Download ? "QuenDL" : "QuenUL"; }

}  // namespace

BridgeSession::BridgeSession(OriginPolicy policy, FilePicker& picker, ModuleFactory modules, Send send)
    : m_policy(std::move(policy)), m_picker(picker), m_modules(std::move(modules)), m_send(std::move(send)) {
  m_upload.product = Product::Upload;
  m_download.product = Product::Download;
}

BridgeSession::~BridgeSession() = default;

void BridgeSession::Answer(JsonValue answer, const JsonValue& id) {
  answer.Set("id", id);
  m_send(JsonWriter::Write(answer));
}

void BridgeSession::Error(ErrorCode code, const JsonValue& id, const std::string& field) {
  JsonValue answer = JsonValue::MakeObject();
  answer.Set("type", Str(bridge::kErrorAnswer));
  answer.Set("code", Str(bridge::CodeText(code)));
  JsonValue text = JsonValue::MakeObject();
  text.Set("en", Str(Text("en", bridge::CatalogKey(code))));
  text.Set("ko", Str(Text("ko", bridge::CatalogKey(code))));
  answer.Set("text", std::move(text));
  if (!field.empty()) answer.Set("field", Str(field));
  Answer(std::move(answer), id);
}

void BridgeSession::RefuseTooLong() { Error(ErrorCode::BadMessage, JsonValue::MakeNull()); }

void BridgeSession::Handle(const std::string& text) {
  JsonReader reader;
  JsonValue message;
  const JsonValue none = JsonValue::MakeNull();
  if (!reader.Parse(text, message) || !message.IsObject()) return Error(ErrorCode::BadMessage, none);
  const JsonValue& id = message["id"];
  const bool goodId = (id.IsString() && !id.AsText().empty() && id.AsText().size() <= bridge::kMaxIdLength) ||
                      (id.GetType() == JsonValue::Type::Integer && id.AsText().size() <= 15);
  if (!goodId) return Error(ErrorCode::BadMessage, none, "id");

  // The origin comes from the browser through the extension. A page that
  // is not on the list learns nothing but that.
  const std::string origin =
      message[bridge::kOriginField].IsString() ? OriginPolicy::Canonical(message[bridge::kOriginField].AsText()) : "";
  if (origin.empty() || !m_policy.Allows(origin)) return Error(ErrorCode::OriginNotAllowed, id);
  if (m_origin.empty()) m_origin = origin;
  if (origin != m_origin) return Error(ErrorCode::OriginChanged, id);

  const std::string type = message["type"].IsString() ? message["type"].AsText() : "";
  if (type == bridge::kHello) return Hello(message, id);
  if (type == bridge::kPickFiles) return PickFiles(message, id);
  if (type == bridge::kUpload) return Job(message, id, true);
  if (type == bridge::kDownload) return Job(message, id, false);
  if (type == bridge::kStatus) return Status(id);
  if (type == bridge::kClose) return Close(id);
  Error(ErrorCode::UnknownType, id, "type");
}

void BridgeSession::Hello(const JsonValue& message, const JsonValue& id) {
  const JsonValue& versions = message["versions"];
  bool spoken = false;
  for (std::size_t i = 0; i < versions.Size(); ++i)
    spoken = spoken || (versions[i].GetType() == JsonValue::Type::Integer &&
                        versions[i].AsText() == std::to_string(bridge::kProtocolVersion));
  if (!spoken) return Error(ErrorCode::UnsupportedVersion, id, "versions");
  JsonValue answer = JsonValue::MakeObject();
  answer.Set("type", Str(bridge::kHelloAnswer));
  answer.Set("version", Int(bridge::kProtocolVersion));
  Answer(std::move(answer), id);
}

void BridgeSession::PickFiles(const JsonValue& message, const JsonValue& id) {
  // The dialog runs its own event loop, in which the next message may come.
  if (m_picking) return Error(ErrorCode::Busy, id);
  const JsonValue& multiple = message["multiple"];
  if (!multiple.IsNull() && !multiple.IsBool()) return Error(ErrorCode::BadField, id, "multiple");
  const char* language = message["language"].AsText() == "ko" ? "ko" : "en";
  std::vector<PickedFile> picked;
  m_picking = true;
  const bool chosen = m_picker.Pick(multiple.IsNull() || multiple.AsBool(),
                                    Text(language, "ID_VELA_STR_BRIDGE_PICK_TITLE"), &picked);
  m_picking = false;
  JsonValue files = JsonValue::MakeArray();
  for (const PickedFile& file : chosen ? picked : std::vector<PickedFile>()) {
    const std::string token = m_tokens.Add(file);
    if (token.empty()) return Error(ErrorCode::TooManyFiles, id);
    JsonValue entry = JsonValue::MakeObject();
    entry.Set("token", Str(token));
    entry.Set("name", Str(file.name));
    entry.Set("size", Int(file.size));
    files.Append(std::move(entry));
  }
  JsonValue answer = JsonValue::MakeObject();
  answer.Set("type", Str(bridge::kFilesAnswer));
  answer.Set("files", std::move(files));
  Answer(std::move(answer), id);
}

void BridgeSession::Job(const JsonValue& message, const JsonValue& id, bool upload) {
  ModuleJob job;
  JobRefusal refusal;
  const bool built = upload ? BridgeJob::Upload(message["job"], m_tokens, &job, &refusal)
                            : BridgeJob::Download(message["job"], &job, &refusal);
  if (!built) return Error(refusal.code, id, refusal.field.empty() ? "job" : "job." + refusal.field);

  Slot& slot = upload ? m_upload : m_download;
  std::string detail;
  // A module this page started and that still runs takes the job into its
  // list; otherwise a new one starts.
  if (!slot.module || !slot.module->Running()) {
    if (slot.module) slot.module->Release();
    slot.module = m_modules(slot.product);
    slot.startedBy = id;
    slot.announcedEnd = false;
    const BridgeModule::Start start = slot.module->Launch(job.language, &detail);
    if (start != BridgeModule::Start::Started) {
      slot.announcedEnd = true;
      return Error(start == BridgeModule::Start::Busy ? ErrorCode::ModuleBusy : ErrorCode::ModuleFailed, id);
    }
    News(slot, "running", nullptr);
  }
  if (!slot.module->SendJob(job.text, job.title, &detail)) return Error(ErrorCode::ModuleFailed, id);
  JsonValue answer = JsonValue::MakeObject();
  answer.Set("type", Str(bridge::kJobAnswer));
  answer.Set("product", Str(job.product));
  answer.Set("files", Int(static_cast<long long>(job.files)));
  Answer(std::move(answer), id);
}

const char* BridgeSession::State(Slot& slot) {
  if (!slot.module) return "idle";
  return slot.module->Running() ? "running" : "ended";
}

void BridgeSession::Status(const JsonValue& id) {
  JsonValue answer = JsonValue::MakeObject();
  answer.Set("type", Str(bridge::kStatusAnswer));
  answer.Set("upload", Str(State(m_upload)));
  answer.Set("download", Str(State(m_download)));
  Answer(std::move(answer), id);
}

void BridgeSession::Close(const JsonValue& id) {
  // Their end comes as news once each has sent its reports.
  for (Slot* slot : {&m_upload, &m_download})
    if (slot->module) slot->module->Quit();
  m_tokens.Clear();
  JsonValue answer = JsonValue::MakeObject();
  answer.Set("type", Str(bridge::kClosedAnswer));
  Answer(std::move(answer), id);
}

void BridgeSession::News(const Slot& slot, const char* state, const int* exit) {
  JsonValue news = JsonValue::MakeObject();
  news.Set("type", Str(bridge::kModuleNews));
  news.Set("product", Str(ProductName(slot.product)));
  news.Set("state", Str(state));
  if (exit) news.Set("exit", Int(*exit));
  Answer(std::move(news), slot.startedBy);
}

void BridgeSession::Poll() {
  for (Slot* slot : {&m_upload, &m_download}) {
    std::optional<int> exit;
    if (!slot->module || slot->announcedEnd || !slot->module->Ended(&exit)) continue;
    slot->announcedEnd = true;
    News(*slot, "ended", exit ? &*exit : nullptr);
    slot->module->Release();
  }
}
