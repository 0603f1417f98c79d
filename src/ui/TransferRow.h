// One row of the transfer list and the transfer status codes.
#pragma once
#include <array>
#include <cstdint>
#include <wx/string.h>

// Transfer status of a row; one set for both modules.
enum TransferStatus : std::int32_t {
  STATUS_TRANSFERRING = 3001,
  STATUS_WAITING = 3002,  // every row starts so
  STATUS_FAILED = 3003,
  STATUS_DONE = 3004,
  STATUS_STOPPED = 3005,  // stopped part-way, resumes at the next start
  STATUS_SKIPPED = 3006,
};

// Column indices of the transfer list.
enum TransferColumn : int {
  COLUMN_FILENAME = 0,
  COLUMN_SIZE = 1,
  COLUMN_STATUS = 2,
  COLUMN_COUNT = 3,
};

struct TransferRow {
  std::int32_t status = STATUS_WAITING;
  std::int32_t itemData = 0;  // index of the file in the window's records
  std::array<wxString, COLUMN_COUNT> texts;
};
