// What every file record holds, whichever way its bytes move: the window's
// row updates, totals, removals and reports work on these fields alone.
#pragma once
#include <cstdint>

#include "ui/TransferRow.h"

struct TransferRecord {
  std::int32_t index = 0;               // the row's item data; unique per window
  std::int32_t status = STATUS_WAITING;
  std::int64_t size = 0;                // as the job announces it
  std::int64_t done = 0;                // bytes sent or received so far
  // The catalog key of why the module refused the file (failed, never
  // taken by a worker), or null: the status cell shows that text.
  const char* refusal = nullptr;
  // The job that brought the file (the window numbers its jobs): its
  // settings and report URL are the file's.
  std::int32_t job = 0;
  // Came while work was under way: no worker takes it before the user's
  // next Start.
  bool held = false;

  // Waiting or stopped part-way: a worker takes it up.
  bool IsEligible() const { return status == STATUS_WAITING || status == STATUS_STOPPED; }
  // Still to move: what makes a quit report a cancel.
  bool IsUnfinished() const { return IsEligible() || status == STATUS_TRANSFERRING; }
};
