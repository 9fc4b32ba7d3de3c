// The pixel format and the rendering context of the panel's window, from
// creation to teardown.
#include "Topengllumopanel.h"
#include "Topengllumopanel_survives.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// The device context is given back once; a later teardown finds it null.
// GetDC's result is not examined, so there may be none to give back.
void ReleaseWindowDC(HWND Wnd, HDC& DC) {
  if (DC) sys.ReleaseDC(Wnd, DC);
  DC = nullptr;
}

// GDI refuses to delete a palette that is still selected, so the stock one
// takes its place first.
BOOL DeletePalette(HDC DC, HPALETTE Palette) {
  sys.SelectPalette(DC, static_cast<HPALETTE>(sys.GetStockObject(DEFAULT_PALETTE)), FALSE);
  return sys.DeleteObject(Palette);
}

}  // namespace

bool TOpenGLLumoPanel::CreateRenderingContext() {
  PIXELFORMATDESCRIPTOR request = PixelFormatRequest();
  FChosenForDescriptor = request;
  FChosenForRequest = FFormatRequest;
  int format = 0;
  bool reused = false;
  FMultiSampleActive = false;
  if (FFormatRequest.Asked()) {
    format = ChooseRequestedFormat();
    if (format == -1) return false;
  } else if (FMultiSample) {
    format = UseMultiSampleFormat(ChooseMultiSampleFormat(reused));
  }

  FDC = sys.GetDC(FHandle);
  format = SetWindowPixelFormat(format, reused, request);
  if (format == 0) {
    ReleaseWindowDC(FHandle, FDC);
    return false;
  }
  FDoubleBuffered = (request.dwFlags & PFD_DOUBLEBUFFER) != 0;
  sys.DescribePixelFormat(FDC, format, sizeof request, &request);
  FPFD = request;

  FPalette = nullptr;
  if ((FPFD.dwFlags & PFD_NEED_PALETTE) && !ConstructPalette(FPFD)) {
    ReleaseWindowDC(FHandle, FDC);
    return false;
  }

  FRC = NewRenderingContext();
  if (!FRC) {
    if (FPalette && !DeletePalette(FDC, FPalette)) ReportFixedError("DeleteObject: Failed");
    FPalette = nullptr;
    ReleaseWindowDC(FHandle, FDC);
    return false;
  }
  if (!MakeCurrent()) {
    // A context that never saw OnInit is not kept, as after a reset.
    DestroyRenderingContext();
    return false;
  }
  return ObtainedMeetsRequest() && StartDebugOutput();
}

// Without a multisample format (-1) the panel goes on without multisampling.
int TOpenGLLumoPanel::UseMultiSampleFormat(int Format) {
  FMultiSampleActive = Format != -1;
  FMultiSample = FMultiSampleActive;
  return Format;
}

// Sets the format chosen beforehand (multisampled, or for the format
// request) when there is one, else the driver's nearest to the request;
// gives the format set, or 0 after reporting. A window that refuses a format
// kept from an earlier query (the driver or the session changed since) gets
// the driver's answer of today.
int TOpenGLLumoPanel::SetWindowPixelFormat(int Format, bool Reused,
                                           const PIXELFORMATDESCRIPTOR& Request) {
  if (Format <= 0) {
    Format = sys.ChoosePixelFormat(FDC, &Request);
    if (Format == 0) {
      ReportSystemError("ChoosePixelFormat:");
      return 0;
    }
  }
  if (sys.SetPixelFormat(FDC, Format, &Request) == TRUE) return Format;
  if (!FMultiSampleActive || !Reused) {
    ReportSystemError("SetPixelFormat:");
    if (FMultiSampleActive) DropMultiSampleFormat();
    return 0;
  }
  DropMultiSampleFormat();
  return SetWindowPixelFormat(UseMultiSampleFormat(ChooseMultiSampleFormat(Reused)), false, Request);
}

void TOpenGLLumoPanel::DestroyRenderingContext() {
  if (!Survives(this, [&] { DeleteContextAndPalette(); })) return;
  if (FDC) {
    if (!sys.ReleaseDC(FHandle, FDC)) ReportSystemError("ReleaseDC Failed:");
    FDC = nullptr;
  }
}

void TOpenGLLumoPanel::DeleteContextAndPalette() {
  const bool hadContext = FRC != nullptr;
  if (!Survives(this, [&] { DeleteContext(); })) return;
  if (!hadContext) return;
  if (FPalette && !DeletePalette(FDC, FPalette)) ReportSystemError("DeleteObject Failed:");
  FPalette = nullptr;
}

void TOpenGLLumoPanel::DeleteContext() {
  // A context deleted from inside a handler leaves the handler's context
  // current; outside one, none is, as always.
  TCallersContext caller(THandlerRunning::Any());
  TCallersContext::Forget(FRC);
  // Display-list names belong to a context: with several panels on one
  // thread, whichever context is current may be another panel's.
  if (FRC && !Survives(this, [&] { ReleaseInOwnContext(); })) return;
  delete FFont3D;
  FFont3D = nullptr;
  delete FFont2D;
  FFont2D = nullptr;

  sys.wglMakeCurrent(nullptr, nullptr);
  if (FRC && !sys.wglDeleteContext(FRC)) ReportSystemError("wglDeleteContext:");
  FRC = nullptr;
}

bool TOpenGLLumoPanel::MakeCurrent() {
  if (!FRC) {
    ReportFixedError("MakeCurrent: the panel has no OpenGL context");
    return false;
  }
  if (sys.wglGetCurrentContext() == FRC && sys.wglGetCurrentDC() == FDC) return true;
  if (sys.wglMakeCurrent(FDC, FRC)) return true;
  ReportSystemError("wglMakeCurrent:");
  return false;
}

bool TOpenGLLumoPanel::MakeOwnContextCurrent() {
  if (FRC) return MakeCurrent();
  sys.wglMakeCurrent(nullptr, nullptr);
  return true;
}
