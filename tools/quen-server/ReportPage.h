// The report page: POST /report (and below), a multipart form recorded as
// one JSON line per accepted report.
#pragma once

#include "ServerPage.h"

class ReportPage : public ServerPage {
public:
  // `reports` may be closed: then reports are answered and only logged.
  ReportPage(Services& services, JsonLog& reports) : ServerPage(services), reports_(reports) {}

  void Handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
              const Context& ctx);

private:
  JsonLog& reports_;
};
