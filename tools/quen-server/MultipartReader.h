// Streaming reader of multipart/form-data bodies: parts are handed on as
// they arrive, so a file part of any size never sits in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

struct MultipartPartHeader {
  std::map<std::string, std::string> headers;  // names in lower case
  std::string name;
  std::string filename;
  bool hasFilename = false;
  std::string contentType;
};

class MultipartReader {
public:
  using BeginFn = std::function<bool(const MultipartPartHeader&)>;
  using DataFn = std::function<bool(const char*, std::size_t)>;
  using EndFn = std::function<bool()>;

  MultipartReader(std::string boundary, BeginFn onBegin, DataFn onData, EndFn onEnd);

  // Feeds the next bytes of the body. False once the body is malformed or a
  // callback refused; the reader then stays failed. Inside a part's body the
  // bytes are searched where they lie and handed on in large spans, not
  // copied: only a possible start of the delimiter is kept between feeds.
  bool Feed(const char* data, std::size_t size);
  // True when the closing delimiter was seen.
  bool Complete() const { return state_ == State::End; }
  bool Failed() const { return state_ == State::Failed; }
  const std::string& Error() const { return error_; }

  // The boundary parameter of a Content-Type value, unquoted; empty when the
  // value is not multipart/form-data or names no boundary.
  static std::string BoundaryOf(const std::string& contentType);
  // Parses one part header block (lines separated by CR LF).
  static bool ParseHeaders(const std::string& block, MultipartPartHeader* out);

private:
  enum class State { Preamble, AfterDelimiter, Headers, Body, End, Failed };
  bool Fail(const char* why);
  bool Step(bool* progressed);
  // Body bytes taken in place while the held text is shorter than the
  // delimiter; advances data and size past what was used.
  bool BodyInPlace(const char*& data, std::size_t& size);

  std::string delimiter_;  // CR LF "--" boundary
  BeginFn onBegin_;
  DataFn onData_;
  EndFn onEnd_;
  State state_ = State::Preamble;
  std::string buf_;
  std::string error_;
};
