// The row text of EVT_TRANSFER_ROW: a JSON object of string values, written
// by both workers and read by both windows.
#pragma once
#include <cstdint>
#include <wx/string.h>

struct TransferRowText {
  // Stands in for an empty text, in every "sz" value.
  static const char* const kEmptyMarker;  // "QUEN_EMPTY_STRING"

  wxString speed;               // "szSpeed": rate text, may be empty
  std::int64_t totalTimeMs = 0; // "szTotalTime"
  wxString url;                 // "szURL"
  wxString fileName;            // "szFileName", download rows only
  wxString fullPath;            // "szFullPath"
  std::int64_t fileSize = 0;    // "szFileSize"
  std::int64_t sendSize = 0;    // "szSendSize"
  std::int32_t dataIndex = 0;   // "nDataIndex"
  std::int32_t status = 0;      // "nStatus"

  // Keys in the fixed order; "szFileName" only when withFileName (download).
  // Every backslash of the path is written as "/"; empty texts as the marker.
  wxString Write(bool withFileName) const;

  // Fills every field from a row text; the marker reads back as the empty
  // text, numbers are read from their leading decimal digits (0 when none),
  // an absent key gives the empty text or 0. The path keeps its "/". Returns
  // false, leaving the fields alone, when the text is not a JSON object.
  bool Read(const wxString& text);
};
