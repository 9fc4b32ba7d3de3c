// One panel whose window exists without a context, watched by a handle ledger
// and an error log, for tests that drive the creation themselves.
#pragma once

#include <vector>

#include "PanelsForm.h"
#include "support/HandleLedger.h"

// One panel with its window, a ledger of what it obtains and a log of its
// reports. Replacements made before it are seen by the ledger.
struct WatchedPanel {
  WatchedPanel() : p(form.AddWindowOnlyPanel()) { p->SetOnError(Bind<&ErrorLog::OnError>(&log)); }
  // Destroys the panel's window, then tells what the ledger finds unbalanced.
  std::string DestroyWindowAndAudit() {
    p->DestroyHandle();
    return ledger.Unbalanced();
  }

  HandleLedger ledger;
  ErrorLog log;
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p;
};

// What one window life showed: a creation on a new panel, then its window's
// destruction.
struct WindowLife {
  bool created;
  AnsiString lastError;
  std::vector<AnsiString> reports;  // LastError at each OnError of the creation
  bool dcHeld, contextHeld, paletteHeld;  // after the creation
  std::string unbalanced;                 // after the destruction
};

inline WindowLife LiveOnce(void (*Prepare)(WindowOnlyPanel*) = nullptr) {
  WatchedPanel w;
  if (Prepare) Prepare(w.p);
  WindowLife life;
  life.created = w.p->CreateRenderingContext();
  life.lastError = w.p->LastError();
  life.reports = w.log.seen;
  life.dcHeld = w.p->FDC != nullptr;
  life.contextHeld = w.p->FRC != nullptr;
  life.paletteHeld = w.p->FPalette != nullptr;
  life.unbalanced = w.DestroyWindowAndAudit();
  return life;
}
