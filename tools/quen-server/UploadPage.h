// The upload page: POST /upload (and below), a multipart form streamed to
// the store. "getFileInfo" tells what is held of a file (and reserves a free
// name for a new one); "attachFile" appends one piece.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "ServerPage.h"

class RandomCuts;
class StoreFolder;

class UploadPage : public ServerPage {
public:
  // `cuts` may be null (no soak mode).
  UploadPage(Services& services, const StoreFolder& store, RandomCuts* cuts)
      : ServerPage(services), store_(store), cuts_(cuts) {}

  void Handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
              const Context& ctx);

  // The answer's file_session: a text that stays the same for every piece
  // of one stored file (its path below the store) and differs between files.
  static std::string SessionOf(const std::string& storedPath);

  // Switch refuse_once: true the first time a piece for the stored path
  // starts at one of the listed offsets.
  bool RefuseOnce(const Switches& sw, const std::string& storedPath, std::int64_t at);

private:
  // Pieces accepted so far for a stored path, this one included.
  std::int64_t CountPiece(const std::string& storedPath);

  const StoreFolder& store_;
  RandomCuts* cuts_;
  std::mutex piecesMutex_;
  std::map<std::string, std::int64_t> pieces_;
  std::mutex refusedMutex_;
  std::set<std::pair<std::string, std::int64_t>> refused_;
};
