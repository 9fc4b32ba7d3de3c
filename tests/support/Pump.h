// Helpers for tests that drive real windows.
#pragma once

#include <windows.h>

#include "vcl/Controls.h"

// Handles every message waiting for this thread.
inline void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Handles the thread's messages for Ms milliseconds, waiting for them.
inline void RunFor(DWORD Ms) {
  const DWORD start = GetTickCount();
  for (DWORD now = start; now - start < Ms; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, Ms - (now - start), QS_ALLINPUT);
    PumpMessages();
  }
}

// Handles messages until none has come for a moment: the display sends the
// expose of a window just shown a little later, and an exact count of paints
// holds only once it has been handled.
inline void SettleMessages() {
  const DWORD quiet = 30, limit = 2000;
  const DWORD start = GetTickCount();
  do PumpMessages();
  while (MsgWaitForMultipleObjects(0, nullptr, FALSE, quiet, QS_ALLINPUT) != WAIT_TIMEOUT &&
         GetTickCount() - start < limit);
}

// Paints one control now, whatever the system has queued.
inline void PaintNow(TWinControl* Control) {
  Control->Repaint();
  PumpMessages();
}
