// An upload job as the host hands it over: read without a window, so that
// the window only applies what came out.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "hostlink/JobLimits.h"
#include "upload/UploadFileRecord.h"
#include "upload/UploadJobSettings.h"

class UploadJob {
public:
  using PostData = std::vector<std::pair<wxString, wxString>>;

  // The product a job must name to be taken.
  static constexpr const char* kProduct = "QuenUL";

  // False when the text has any JSON error, names another product or goes
  // past a limit (JobLimits): the job is then ignored as a whole, and
  // `refusal` says why.
  bool Parse(const wxString& text);
  JobLimitBreach refusal = JobLimitBreach::None;

  UploadJobSettings settings;
  // In job order; status waiting, index not yet given (the window gives it).
  std::vector<UploadFileRecord> files;
  // The extra form fields of every request, (name, value) in order.
  PostData postData;

  // The last component of a path, after its last "/" or "\".
  static wxString DisplayName(const wxString& path);
  // True when the text, upper-cased and without trailing blanks, begins
  // with "TRUE".
  static bool ReadResume(const wxString& text);
};
