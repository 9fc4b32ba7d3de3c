// Every event of a panel, each to a function the test sets, so that a case
// says in a line what one handler does.
#pragma once

#include <functional>

#include "opengllumo/Topengllumopanel.h"

// The event arguments are dropped, and a handler whose function is empty does nothing, so a test
// sets only the events it checks.
struct PanelEvents {
  std::function<void()> preInit, paint, resize, init, release, dpi, debug, notKept, lost, error;
  void PreInit(TObject*) { if (preInit) preInit(); }
  void Paint(TObject*) { if (paint) paint(); }
  void Resize(TObject*) { if (resize) resize(); }
  void Init(TObject*) { if (init) init(); }
  void Release(TObject*) { if (release) release(); }
  void Dpi(TObject*, int, int) { if (dpi) dpi(); }
  void Debug(TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString&) { if (debug) debug(); }
  void NotKept(TObject*, const AnsiString&) { if (notKept) notKept(); }
  void Lost(TObject*, GLenum) { if (lost) lost(); }
  void Error(TObject*) { if (error) error(); }
  // Attach replaces all ten of the panel's handlers with handlers of this object, so the object
  // must be attached before the events it watches are raised.
  void Attach(TOpenGLLumoPanel* p) {
    p->SetOnPreInit(Bind<&PanelEvents::PreInit>(this));
    p->SetOnPaint(Bind<&PanelEvents::Paint>(this));
    p->SetOnResize(Bind<&PanelEvents::Resize>(this));
    p->SetOnInit(Bind<&PanelEvents::Init>(this));
    p->SetOnContextRelease(Bind<&PanelEvents::Release>(this));
    p->SetOnDpiChanged(Bind<&PanelEvents::Dpi>(this));
    p->SetOnDebugMessage(Bind<&PanelEvents::Debug>(this));
    p->SetOnContextNotKept(Bind<&PanelEvents::NotKept>(this));
    p->SetOnContextLost(Bind<&PanelEvents::Lost>(this));
    p->SetOnError(Bind<&PanelEvents::Error>(this));
  }
};
