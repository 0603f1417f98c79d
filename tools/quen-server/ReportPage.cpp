#include "ReportPage.h"

#include <httplib.h>

#include <vector>

#include "FormText.h"
#include "MultipartReader.h"

void ReportPage::Handle(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader, const Context& ctx) {
  const Switches& sw = ctx.sw;
  Pairs fields;
  std::vector<std::pair<std::string, std::int64_t>> files;
  std::string name, value;
  bool inFile = false;
  bool tooLong = false;
  std::string boundary = MultipartReader::BoundaryOf(req.get_header_value(kStashedContentType));
  MultipartReader parts(
      boundary,
      [&](const MultipartPartHeader& h) {
        inFile = h.hasFilename;
        name = h.name;
        value.clear();
        if (inFile) files.emplace_back(h.filename, 0);
        return true;
      },
      [&](const char* d, std::size_t n) {
        if (inFile) {
          files.back().second += static_cast<std::int64_t>(n);
        } else if (value.size() + n > kMaxFieldBytes) {
          tooLong = true;
          return false;
        } else {
          value.append(d, n);
        }
        return true;
      },
      [&]() {
        if (!inFile) fields.emplace_back(name, value);
        return true;
      });
  std::int64_t body = 0;
  const bool cut = FeedBody(reader, sw.closeAfter, !boundary.empty(), parts, body);
  bool ok = !cut && !boundary.empty() && parts.Complete();
  // Read whole and taken, but the answer never leaves: a reset in its place.
  const bool reset = !cut && sw.resetRequest == ctx.connectionRequest;
  int status = cut || reset ? 0 : ok ? 200 : 400;
  std::string extra;
  for (const auto& f : files) extra += f.first;
  FormText conv(fields, extra, LegacyCharset());
  std::string filesJson = "[";
  for (std::size_t i = 0; i < files.size(); ++i)
    filesJson += std::string(i ? "," : "") + "{\"filename\":" + JsonLog::Quote(conv(files[i].first)) +
                 ",\"bytes\":" + std::to_string(files[i].second) + "}";
  filesJson += "]";
  std::string head = LogHead(req, ctx, "report");
  std::string tail = ",\"status\":" + std::to_string(status) + ",\"body_bytes\":" +
                     std::to_string(body) + ",\"cut\":" + (cut ? "true" : "false") +
                     ",\"charset\":" + JsonLog::Quote(conv.Charset()) +
                     ",\"fields\":" + conv.FieldsJson(fields) + ",\"files\":" + filesJson +
                     (reset ? ",\"reset\":true}" : "}");
  if (ok) reports_.Write(head + tail);
  if (Log().IsOpen()) Log().Write(head + tail);
  if (cut) {
    CutConnection(req);
    return;
  }
  if (reset) {
    ResetConnection(req);
    return;
  }
  Delay(sw.delayMs);
  res.status = status;
  res.set_content(ok ? "OK\n" : (tooLong ? "field too long\n" : "malformed multipart body\n"),
                  "text/plain");
}
