#include "BridgeProtocol.h"

namespace bridge {

namespace {
struct CodeEntry {
  ErrorCode code;
  const char* text;
  const char* key;
};

constexpr CodeEntry kCodes[] = {
    {ErrorCode::BadMessage, "bad-message", "ID_VELA_STR_BRIDGE_BAD_MESSAGE"},
    {ErrorCode::UnsupportedVersion, "unsupported-version", "ID_VELA_STR_BRIDGE_UNSUPPORTED_VERSION"},
    {ErrorCode::UnknownType, "unknown-type", "ID_VELA_STR_BRIDGE_UNKNOWN_TYPE"},
    {ErrorCode::OriginNotAllowed, "origin-not-allowed", "ID_VELA_STR_BRIDGE_ORIGIN_NOT_ALLOWED"},
    {ErrorCode::OriginChanged, "origin-changed", "ID_VELA_STR_BRIDGE_ORIGIN_CHANGED"},
    {ErrorCode::BadField, "bad-field", "ID_VELA_STR_BRIDGE_BAD_FIELD"},
    {ErrorCode::PathNotAllowed, "path-not-allowed", "ID_VELA_STR_BRIDGE_PATH_NOT_ALLOWED"},
    {ErrorCode::FolderNotAllowed, "folder-not-allowed", "ID_VELA_STR_BRIDGE_FOLDER_NOT_ALLOWED"},
    {ErrorCode::UnknownToken, "unknown-token", "ID_VELA_STR_BRIDGE_UNKNOWN_TOKEN"},
    {ErrorCode::TooManyFiles, "too-many-files", "ID_VELA_STR_BRIDGE_TOO_MANY_FILES"},
    {ErrorCode::Busy, "busy", "ID_VELA_STR_BRIDGE_BUSY"},
    {ErrorCode::ModuleBusy, "module-busy", "ID_VELA_STR_BRIDGE_MODULE_BUSY"},
    {ErrorCode::ModuleFailed, "module-failed", "ID_VELA_STR_BRIDGE_MODULE_FAILED"},
};

const CodeEntry& Entry(ErrorCode code) {
  for (const CodeEntry& e : kCodes)
    if (e.code == code) return e;
  return kCodes[0];
}
}  // namespace

const char* CodeText(ErrorCode code) { return Entry(code).text; }
const char* CatalogKey(ErrorCode code) { return Entry(code).key; }

}  // namespace bridge
