// The panel in its window: creation parameters, message dispatch, and the
// OpenGL state built with the window and torn down with it.
#include "Topengllumopanel.h"
#include "Topengllumopanel_survives.h"
#include "Topengllumopanel_frameclock.h"
#include "platform/PlatformOps.h"

using platform::sys;

void TOpenGLLumoPanel::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  // A private device context keeps the pixel format and the palette for the
  // window's whole life.
  Params.WindowClass.style |= CS_OWNDC;
  FWindowCreated = true;
  FireEvent(FOnPreInit);
}

void TOpenGLLumoPanel::Dispatch(void* Message) {
  TMessage& m = *static_cast<TMessage*>(Message);
  switch (m.Msg) {
    case WM_CREATE: WMCreate(m); return;
    case WM_DESTROY: WMDestroy(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_MOVING: WMMoving(m); return;
    case WM_QUERYNEWPALETTE: WMQueryNewPalette(m); return;
    case WM_PALETTECHANGED: WMPaletteChanged(m); return;
    case WM_DPICHANGED: WMDpiChanged(m); return;
    case WM_DPICHANGED_AFTERPARENT: WMDpiChangedAfterParent(m); return;
    case WM_PAINT: WMPaint(m); return;
  }
  inherited::Dispatch(Message);
}

// A panel that paints shows: a frame clock waiting for one goes on.
void TOpenGLLumoPanel::WMPaint(TMessage& Message) {
  if (FFrameClock) FFrameClock->PanelPainting();
  inherited::Dispatch(&Message);
}

// Neither passes the message on nor writes its result, so the window is
// created whatever happens here; without a context it lives on without one.
void TOpenGLLumoPanel::WMCreate(TMessage&) {
  // The record describes one window: nothing of the last one survives, even
  // when the new context cannot be made current to read it.
  FObtained = OpenGLLumoObtained();
  FObtainedRead = false;
  // A handler for DPI changes needs the DPI the window starts at.
  const int keptFontsDpi = FWindowDpi;
  FWindowDpi = FOnDpiChanged.Assigned() ? Dpi() : 0;
  if (FFrameClock) FFrameClock->PanelContextChanged(this);
  // A window made from inside a handler leaves the handler's context current.
  TCallersContext caller(THandlerRunning::Any());
  // OnContextNotKept or OnDpiChanged may free the panel.
  const THandlerScope watch(this);
  try {
    if (AdoptKeptContext()) {
      // The kept lists are at the old window's DPI until built at the new one's.
      if (keptFontsDpi) {
        FWindowDpi = keptFontsDpi;
        RebuildFontsAt(Dpi());
        if (watch.Freed()) return;
      }
      return ApplyWindowStyles();
    }
    if (watch.Freed()) return;
    if (!CreateRenderingContext() || !ApplyAskedSwapInterval()) {
      ReportFixedError("Open GL Context Create Failed");
      return;
    }
    BuildFontLists();
    ApplyWindowStyles();
    THandlerRunning running;
    FireEvent(FOnInit);
  } catch (...) {
    // Window creation goes on whatever the framework threw; the application hears of it.
    WindowExceptionHook(std::current_exception());
  }
}

void TOpenGLLumoPanel::WMDestroy(TMessage& Message) {
  // An off-screen frame's objects go in the context while it is the
  // window's; a kept context never carries them into its next window.
  if (FOffscreenTarget) FOffscreenTarget->End();
  if (!Survives(this, [&] {
        if (!DetachContext()) DestroyRenderingContext();
      }))
    return;
  inherited::Dispatch(&Message);
}

// At run time everything visible comes from the paint; erasing would flicker.
void TOpenGLLumoPanel::WMEraseBkgnd(TMessage& Message) {
  if (ComponentState().Contains(csDesigning)) inherited::Dispatch(&Message);
}

// Releasing the capture ends the system's move loop at its first step.
void TOpenGLLumoPanel::WMMoving(TMessage&) {
  if (!FAllowMoving) sys.ReleaseCapture();
}

// The handler sets the viewport of this panel's context, whichever context
// another panel or a palette message left current.
void TOpenGLLumoPanel::Resize() {
  if (!FOnResize.Assigned()) return;
  THandlerRunning running;
  TCallersContext caller(running.Nested());
  if (!MakeOwnContextCurrent()) return;
  FireEvent(FOnResize);
}
