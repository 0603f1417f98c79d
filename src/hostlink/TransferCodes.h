// The answer and choice numbers that travel between a worker, its window
// and the window's dialogs. Dialog identifiers double as these end codes.
#pragma once

// Network-error dialog.
enum NetworkErrorAnswer : int {
  ANSWER_RETRY = 1016,    // Retry, or the countdown ran out
  ANSWER_GIVE_UP = 1017,  // Cancel, a close request, or no showings left
};

// Close dialog.
enum CloseAnswer : int {
  CLOSE_QUIT = 1018,
  CLOSE_MINIMIZE_TO_TRAY = 1019,
  CLOSE_CANCEL = 1020,
};

// The window's close mode from the job: anything but these two asks.
enum CloseMode : int {
  CLOSE_MODE_ASK = 0,
  CLOSE_MODE_HIDE = 1,
  CLOSE_MODE_QUIT = 2,
};

// Existing-file option of the download window and the existing-file
// dialog's answers.
enum ExistingFileChoice : int {
  EXISTING_ASK = 4001,
  EXISTING_OVERWRITE = 4002,
  EXISTING_RESUME = 4003,
  EXISTING_SKIP = 4004,
  EXISTING_SAVE_AS = 4005,
  EXISTING_CLOSED = 5101,  // the dialog's close box
};
