// TOpenGLLumoPanel: a panel whose own window carries an OpenGL rendering
// context. The application draws with its own OpenGL calls in OnPaint.
#pragma once

#include "platform/SystemGL.h"

#include <string>
#include <vector>

#include "vcl/ExtCtrls.h"

enum TPFDPixelTypes { f_PFD_TYPE_RGBA, f_PFD_TYPE_COLORINDEX };
enum TOpenGLSwapBuffers { Auto, Manual };
enum TOpenGLPrintScale { pglNone, pglPrintToFit, pglProportional };
enum TFont3DFormat { f_WGL_FONT_LINES, f_WGL_FONT_POLYGONS };
enum TPFDFlags {
  f_PFD_DRAW_TO_WINDOW,
  f_PFD_DRAW_TO_BITMAP,
  f_PFD_SUPPORT_GDI,
  f_PFD_SUPPORT_OPENGL,
  f_PFD_GENERIC_ACCELERATED,
  f_PFD_GENERIC_FORMAT,
  f_PFD_NEED_PALETTE,
  f_PFD_NEED_SYSTEM_PALETTE,
  f_PFD_DOUBLEBUFFER,
  f_PFD_STEREO,
  f_PFD_SWAP_LAYER_BUFFERS
};
typedef Set<TPFDFlags, f_PFD_DRAW_TO_WINDOW, f_PFD_SWAP_LAYER_BUFFERS> TPFDFlagSet;
static_assert(sizeof(TPFDFlagSet) == 2, "the flag set is held in 16 bits");

// One built range of outline-font display lists.
struct OpenGLLumoFont3D {
  OpenGLLumoFont3D() : GlyphMetrics(nullptr) {}
  ~OpenGLLumoFont3D();
  OpenGLLumoFont3D(const OpenGLLumoFont3D&) = delete;
  OpenGLLumoFont3D& operator=(const OpenGLLumoFont3D&) = delete;

  int FirstGlyph;
  int NumGlyphs;
  GLuint ListBase;
  float Extrusion;
  GLYPHMETRICSFLOAT* GlyphMetrics;
};

// One built range of bitmap-font display lists.
struct OpenGLLumoFont2D {
  OpenGLLumoFont2D() {}
  ~OpenGLLumoFont2D();
  OpenGLLumoFont2D(const OpenGLLumoFont2D&) = delete;
  OpenGLLumoFont2D& operator=(const OpenGLLumoFont2D&) = delete;

  int FirstGlyph;
  int NumGlyphs;
  GLuint ListBase;
};

// What the window and its context got from the driver, read on the first ask
// after each creation. Zero, false and empty for a panel without a context.
struct OpenGLLumoObtained {
  int PixelFormat = 0;
  int ColorBits = 0, AlphaBits = 0, DepthBits = 0, StencilBits = 0, AccumBits = 0;
  int Samples = 0;
  bool DoubleBuffer = false;
  bool SRGBCapable = false;
  int RedBits = 0, GreenBits = 0, BlueBits = 0;
  bool FloatColor = false;  // floating-point colour channels
  bool Stereo = false;
  int MajorVersion = 0, MinorVersion = 0;
  AnsiString Version;
  // GL_CONTEXT_CORE_PROFILE_BIT or GL_CONTEXT_COMPATIBILITY_PROFILE_BIT; 0 for
  // a context older than 3.2, which has no profile.
  int ProfileMask = 0;
  // GL_CONTEXT_FLAGS: forward-compatible, debug, robust, ...; 0 before 3.0.
  int ContextFlags = 0;
  AnsiString Renderer;
  AnsiString Vendor;
};

// One captured frame: RGBA, four bytes a pixel, rows from the top down.
struct OpenGLLumoFrame {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Pixels;

  // The colour at X, Y from the top left, as a canvas gives it; CLR_INVALID
  // outside the frame.
  COLORREF Pixel(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height) return CLR_INVALID;
    const unsigned char* p = &Pixels[(static_cast<std::size_t>(Y) * Width + X) * 4];
    return RGB(p[0], p[1], p[2]);
  }
};

namespace Topengllumopanel {
void Register();
}

// The address of an OpenGL function for the context current on the calling
// thread, in the shape function loaders take (void* (*)(const char*)): those
// beyond OpenGL 1.1 from wglGetProcAddress, those of 1.1 from the system
// library's exports. nullptr for a missing function or with no context current.
void* OpenGLLumoGetProcAddress(const char* Name);
// The same in glad 2's shape (GLADloadfunc, a function pointer back), for
// gladLoadGL(OpenGLLumoGetProc).
typedef void (*OpenGLLumoProc)();
OpenGLLumoProc OpenGLLumoGetProc(const char* Name);

// The rendering context a panel asks for beyond a legacy one. A request that
// asks for nothing (the default) leaves the panel on wglCreateContext.
enum TOpenGLProfile { glpCompatibility, glpCore };
// What the driver does with the pipeline when the context stops being
// current: its own default, a flush, or nothing.
enum TOpenGLReleaseBehavior { glrDriverDefault, glrFlush, glrNone };
struct TOpenGLContextRequest {
  int MajorVersion = 0;  // 0: no version asked
  int MinorVersion = 0;
  TOpenGLProfile Profile = glpCompatibility;
  bool Debug = false;
  bool ForwardCompatible = false;
  // Robust access with reset notification: the panel checks the reset status
  // after each paint and rebuilds the context after a reset.
  bool Robust = false;
  bool NoError = false;
  TOpenGLReleaseBehavior ReleaseBehavior = glrDriverDefault;

  bool operator==(const TOpenGLContextRequest&) const = default;

  // A minor version alone asks too, so that it is refused rather than ignored.
  bool Asked() const {
    return MajorVersion != 0 || MinorVersion != 0 || Profile == glpCore || Debug || ForwardCompatible ||
           Robust || NoError || ReleaseBehavior != glrDriverDefault;
  }
};

// A pixel format beyond what the descriptor can ask for, read at each window
// creation. Depth, double buffering and stereo come from the published
// properties; a request that asks for nothing (the default) leaves the panel
// on ChoosePixelFormat. What the driver lacks fails the creation.
struct TOpenGLFormatRequest {
  bool SRGB = false;        // an sRGB-capable framebuffer
  bool FloatColor = false;  // floating-point colour channels
  int ChannelBits = 0;      // bits per colour channel: 8, 10, 16 or 32; 0: cColorBits in all
  int StencilBits = 0;

  bool Asked() const { return SRGB || FloatColor || ChannelBits != 0 || StencilBits != 0; }
  bool operator==(const TOpenGLFormatRequest&) const = default;
};

// The window's DPI changed: the DPI before and after.
typedef TEvent<TObject*, int, int> TOpenGLDpiChangedEvent;

// A message of a debug context: source, type, id, severity (the GL_DEBUG_*
// values) and text.
typedef TEvent<TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString&>
    TOpenGLDebugMessageEvent;
// Why a kept context could not go on in the new window.
typedef TEvent<TObject*, const AnsiString&> TOpenGLContextNotKeptEvent;
// A reset seen by a robust context: GL_GUILTY_CONTEXT_RESET,
// GL_INNOCENT_CONTEXT_RESET or GL_UNKNOWN_CONTEXT_RESET.
typedef TEvent<TObject*, GLenum> TOpenGLContextLostEvent;

class TOpenGLLumoFrameClock;

class TOpenGLLumoPanel : public TCustomPanel {
  LUMO_DECLARE_CLASS(TOpenGLLumoPanel, TCustomPanel)
  // The clock paces the swaps of its panels (Topengllumopanel_frameclock.h).
  friend class TOpenGLLumoFrameClock;

 public:
  explicit TOpenGLLumoPanel(TComponent* AOwner);
  ~TOpenGLLumoPanel() override;

  // Published properties.
  TPFDPixelTypes PixelType() const { return FPixelType; }
  void SetPixelType(TPFDPixelTypes Value);
  TPFDFlagSet PFDFlags() const { return FPFDFlags; }
  void SetPFDFlags(TPFDFlagSet Value);
  unsigned char cColorBits() const { return FcColorBits; }
  void SetcColorBits(unsigned char Value);
  unsigned char cDepthBits() const { return FcDepthBits; }
  void SetcDepthBits(unsigned char Value);
  unsigned char cAccBits() const { return FcAccBits; }
  void SetcAccBits(unsigned char Value);
  LUMO_FIELD_PROPERTY(bool, MultiSample)
  LUMO_FIELD_PROPERTY(TOpenGLSwapBuffers, GLSwapBuffers)
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value);
  TOpenGLPrintScale PrintScale() const { return FPrintScale; }
  void SetPrintScale(TOpenGLPrintScale Value);
  LUMO_FIELD_PROPERTY(bool, Font3D_Enabled)
  TFont* Font3D_Type() const { return FFont3D_Type; }
  void SetFont3D_Type(TFont* Value);
  LUMO_FIELD_PROPERTY(int, Font3D_FirstGylph)
  LUMO_FIELD_PROPERTY(int, Font3D_NumGylph)
  LUMO_FIELD_PROPERTY(float, Font3D_MaxDeviation)
  LUMO_FIELD_PROPERTY(float, Font3D_Extrustion)
  TFont3DFormat Font3D_Format() const { return FFont3D_Format; }
  void SetFont3D_Format(TFont3DFormat Value);
  LUMO_FIELD_PROPERTY(bool, Font2D_Enabled)
  TFont* Font2D_Type() const { return FFont2D_Type; }
  void SetFont2D_Type(TFont* Value);
  LUMO_FIELD_PROPERTY(int, Font2D_FirstGylph)
  LUMO_FIELD_PROPERTY(int, Font2D_NumGylph)
  LUMO_FIELD_PROPERTY(bool, Fps_Enabled)
  bool Border() const { return FBorder; }
  void SetBorder(bool Value);
  bool ToolWindow() const { return FToolWindow; }
  void SetToolWindow(bool Value);
  bool AllowResize() const { return FAllowResize; }
  void SetAllowResize(bool Value);
  LUMO_FIELD_PROPERTY(bool, AllowMoving)
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnInit)
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnPreInit)
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnError)
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnResize)
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnPaint)

  // Read at run time.
  const AnsiString& LastError() const { return FLastError; }
  int Fps() const { return FFps; }
  OpenGLLumoFont3D* Font3D() const { return FFont3D; }
  OpenGLLumoFont2D* Font2D() const { return FFont2D; }

  // Whether the panel has a rendering context now. OnResize runs without one
  // while a form is laid out before its windows exist, OnPaint after a
  // creation that failed, and OnContextRelease when its context cannot be
  // made current; a handler calling loaded functions asks first.
  bool HasContext() const { return FRC != nullptr; }
  // Refused (LastError, OnError) from the panel's own events while its
  // window is being made or its context released: the new window would be
  // pulled from under the creation or the teardown that runs them.
  void RecreateWnd() override;
  // Makes the panel's context current on the calling thread, for drawing
  // outside OnPaint; does nothing when it already is. False, with LastError
  // and OnError, for a panel without a context. The only member that changes
  // the calling thread's current context: every other leaves it as it was.
  bool MakeCurrent();
  // Build the font display lists again from the current font properties,
  // in the panel's own context whatever is current; the caller's context
  // is put back. Without a context there is nothing to build: the next
  // context builds them.
  void BuildFont3D();
  void BuildFont2D();
  // A multisample format found for one pixel-format request serves every
  // later panel making the same request; this forgets what was found, so
  // that the next panel asks the driver again.
  static void ForgetMultiSampleFormats();

  void Dispatch(void* Message) override;

  // Run-time members beyond the published table, never stored in form files.
  // The context request and the panel to share objects with are read at each
  // window creation.
  const TOpenGLContextRequest& ContextRequest() const { return FContextRequest; }
  void SetContextRequest(const TOpenGLContextRequest& Value);
  TOpenGLLumoPanel* ShareWith() const { return FShareWith; }
  void SetShareWith(TOpenGLLumoPanel* Value);
  // Called inside the GL call that raised the message, for a debug context.
  LUMO_FIELD_PROPERTY(TOpenGLDebugMessageEvent, OnDebugMessage)
  // What the driver's debug callback hands on to OnDebugMessage.
  void DeliverDebugMessage(GLenum Source, GLenum Type, GLuint Id, GLenum Severity, const AnsiString& Text);
  // Swap interval: asked before creation, it is applied to each new context
  // (a refusal fails the creation); asked on a live context, it is applied at
  // once and kept only when the driver takes it. Reading gives the driver's
  // value for the live context, else what was asked (1 when nothing was).
  bool SetSwapInterval(int Value);
  int SwapInterval();
  // What the window and context got; read from the driver on the first call
  // after each creation, with the panel's context made current.
  const OpenGLLumoObtained& Obtained();
  // Paints a frame through the paint cycle and reads it from the buffer drawn
  // into before the swap. False, with LastError and OnError, when it cannot.
  bool CaptureFrame(OpenGLLumoFrame& Frame);
  // Captures a frame and writes it to a PNG file.
  bool SaveFrameToPng(const AnsiString& FileName);
  // The address of an OpenGL function for the panel's own context, whatever
  // context the caller has current (it is current again on return); nullptr
  // for a function the driver lacks. No context or no name is reported.
  void* GetProcAddress(const char* Name);
  // The format request, read at each window creation.
  const TOpenGLFormatRequest& FormatRequest() const { return FFormatRequest; }
  void SetFormatRequest(const TOpenGLFormatRequest& Value);
  // The DPI of the panel's window (96 without a window). The font lists are
  // built at it, so text keeps its size in points; when it changes they are
  // built again and OnDpiChanged follows, with the panel's context current.
  int Dpi() const;
  LUMO_FIELD_PROPERTY(TOpenGLDpiChangedEvent, OnDpiChanged)

  // Off-screen frames and printing. The size a paint draws at: the
  // off-screen frame's during one, else the client area's.
  int DrawableWidth() { return FOffscreenWidth ? FOffscreenWidth : ClientWidth(); }
  int DrawableHeight() { return FOffscreenHeight ? FOffscreenHeight : ClientHeight(); }
  // The framebuffer object a paint draws into: 0 (the window's, or a
  // pbuffer's own) except during an off-screen frame in a framebuffer object.
  // OnPaint binds it again after drawing into framebuffers of its own.
  GLuint DrawFramebuffer() const { return FDrawFramebuffer; }
  // One frame of Width by Height rendered off screen through OnResize (at
  // that size) and OnPaint, then OnResize at the window's size again; the
  // window and what it shows are untouched.
  bool CaptureFrame(OpenGLLumoFrame& Frame, int Width, int Height);
  bool SaveFrameToPng(const AnsiString& FileName, int Width, int Height);
  // Paints a frame into a device context within Rect (logical units),
  // rendered off screen at the context's resolution and placed as
  // PrintScale says; pglNone keeps the panel's size at PixelsPerInch.
  bool DrawFrameTo(HDC DC, const RECT& Rect);

  // Context lifetime. OnContextRelease runs once per context, with it
  // current (or none, and HasContext() false, when the system refuses),
  // before the panel deletes it: the program frees its own objects.
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnContextRelease)
  // Keeps the context, its objects and font lists when the window is made
  // again (off by default); a window that cannot take it gets a new context,
  // after OnContextNotKept says why.
  LUMO_FIELD_PROPERTY(bool, KeepContext)
  LUMO_FIELD_PROPERTY(TOpenGLContextNotKeptEvent, OnContextNotKept)
  // A robust context found reset after a paint; the panel then rebuilds it.
  LUMO_FIELD_PROPERTY(TOpenGLContextLostEvent, OnContextLost)
  // The frame clock the panel was added to, or none.
  TOpenGLLumoFrameClock* FrameClock() const { return FFrameClock; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Resize() override;

  // The pixel-format request built from the current properties.
  PIXELFORMATDESCRIPTOR PixelFormatRequest() const;

  // Error reports: a prefix followed by the system's text for the calling
  // thread's last error code, or a fixed text. Both store the line in
  // LastError; OnError fires unless FireOnError is false.
  void ReportSystemError(const char* Prefix, bool FireOnError = true);
  void ReportFixedError(const char* Text);
  void DoError();

  // Context and window state.
  bool CreateRenderingContext();
  void DestroyRenderingContext();
  int ChooseMultiSampleFormat();
  int ChooseMultiSampleFormat(bool& Reused);
  int QueryMultiSampleFormat();
  typedef int (*ProbeQuery)(TOpenGLLumoPanel& Panel, HDC ProbeDC);
  int QueryOnProbe(ProbeQuery Query);
  void DropMultiSampleFormat();
  int UseMultiSampleFormat(int Format);
  int SetWindowPixelFormat(int Format, bool Reused, const PIXELFORMATDESCRIPTOR& Request);
  bool ConstructPalette(const PIXELFORMATDESCRIPTOR& Description);
  OpenGLLumoFont3D* MakeFont3D(TFont* Font, int FirstGlyph, int NumGlyphs, float MaxDeviation,
                               float Extrusion, int Format);
  OpenGLLumoFont2D* MakeFont2D(TFont* Font, int FirstGlyph, int NumGlyphs);
  // The records stop naming their lists, which their context frees with itself.
  void ForgetFontLists();

  // Message handlers.
  void WMCreate(TMessage& Message);
  void WMDestroy(TMessage& Message);
  void WMEraseBkgnd(TMessage& Message);
  void WMMoving(TMessage& Message);
  void WMQueryNewPalette(TMessage& Message);
  void WMPaletteChanged(TMessage& Message);
  void WMDpiChanged(TMessage& Message);
  void WMDpiChangedAfterParent(TMessage& Message);
  void WMPaint(TMessage& Message);

  HDC FDC;
  HGLRC FRC;
  HPALETTE FPalette;
  TPFDFlagSet FPFDFlags;
  bool FDoubleBuffered;
  TPFDPixelTypes FPixelType;
  unsigned char FPFDPixelType;
  unsigned char FcColorBits;
  unsigned char FcDepthBits;
  unsigned char FcAccBits;
  TOpenGLSwapBuffers FGLSwapBuffers;
  TOpenGLPrintScale FPrintScale;
  int FPixelsPerInch;
  bool FFont3D_Enabled;
  TFont* FFont3D_Type;
  int FFont3D_FirstGylph;
  int FFont3D_NumGylph;
  float FFont3D_MaxDeviation;
  float FFont3D_Extrustion;
  TFont3DFormat FFont3D_Format;
  int FWglFontFormat;
  OpenGLLumoFont3D* FFont3D;
  bool FFont2D_Enabled;
  TFont* FFont2D_Type;
  int FFont2D_FirstGylph;
  int FFont2D_NumGylph;
  OpenGLLumoFont2D* FFont2D;
  char FErrorBuffer[260];
  __int64 FFrequency;
  bool FFps_Enabled;
  bool FToolWindow;
  bool FBorder;
  bool FAllowResize;
  bool FAllowMoving;
  bool FWindowCreated;
  bool FMultiSample;
  bool FMultiSampleActive;
  TNotifyEvent FOnPaint;
  TNotifyEvent FOnResize;
  TNotifyEvent FOnInit;
  TNotifyEvent FOnPreInit;
  TNotifyEvent FOnError;
  AnsiString FLastError;
  int FFps;
  PIXELFORMATDESCRIPTOR FPFD;
  bool FSwapIntervalAsked = false;
  int FSwapInterval = 1;
  // A frame clock let the panel go while its context had no window: the
  // context gets the default interval back in its next window.
  bool FSwapIntervalOwed = false;
  bool FObtainedRead = false;
  OpenGLLumoObtained FObtained;
  bool FPainting = false;
  bool FContextLosing = false;  // OnContextLost runs: the context is known lost
  OpenGLLumoFrame* FCapture = nullptr;

  // Off-screen frames: what one draws into (framebuffer objects, a
  // multisampled one resolved into a plain one, or a pbuffer on the
  // window's own pixel format), freed with it.
  class OffscreenTarget {
   public:
    OffscreenTarget(TOpenGLLumoPanel& Panel, int Width, int Height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    // Makes it and makes it the draw target; false after a report.
    bool Make(const char* Member);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    GLuint Framebuffer() const { return FFramebuffer; }
    // After OnPaint: checks what OnPaint left bound for drawing, resolves
    // samples, binds what to read and gives its buffer; 0 after a report.
    GLenum ReadyToRead(const char* Member);
    // The window goes during the frame: what the frame made goes now, while
    // the context is still the window's.
    void End();
    bool Ended() const { return FEnded; }

   private:
    void Free();
    bool MakeFramebuffers(const char* Member);
    bool MakePbuffer(const char* Member);
    GLuint Renderbuffer(int Samples, GLenum Format);
    bool Complete(const char* Member);
    TOpenGLLumoPanel& FPanel;
    int FWidth, FHeight;
    GLuint FFramebuffer = 0, FResolved = 0;
    GLuint FRenderbuffers[3] = {};
    int FRenderbufferCount = 0;
    HANDLE FPbuffer = nullptr;
    HDC FPbufferDC = nullptr;
    bool FEnded = false;
  };
  AnsiString OffscreenRefusal(const char* Member, int Width, int Height);
  bool WithinDriverLimits(const char* Member, int Width, int Height);
  bool RenderOffscreen(const char* Member, int Width, int Height, OpenGLLumoFrame& Frame);
  void DrawOffscreen(const char* Member, OffscreenTarget& Target, OpenGLLumoFrame& Frame,
                     const THandlerScope& Watch);
  bool ReadPixelsInto(const char* Member, GLenum Buffer, OpenGLLumoFrame& Frame);
  bool WritePng(const AnsiString& FileName, const OpenGLLumoFrame& Frame);
  // Where a printed frame goes: its size in pixels, and the logical
  // rectangle it fills. False after a report.
  struct PrintPlacement {
    int width = 0, height = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
  };
  bool PlaceInto(HDC DC, const RECT& Rect, PrintPlacement& Place);
  int FOffscreenWidth = 0, FOffscreenHeight = 0;  // 0 outside an off-screen frame
  GLuint FDrawFramebuffer = 0;
  OffscreenTarget* FOffscreenTarget = nullptr;  // during an off-screen frame

  bool ApplySwapInterval(int Value);
  bool ApplyAskedSwapInterval();
  void ReadObtained();
  const char* CaptureRefusal();
  void ReadFrame(OpenGLLumoFrame& Frame);

  // Context request, sharing and debug output.
  HGLRC NewRenderingContext();
  HGLRC CreateRequestedContext(TOpenGLLumoPanel* Partner);
  HGLRC CreateWithAttributes(TOpenGLLumoPanel* Partner);
  bool RequestIsValid();
  bool ObtainedMeetsRequest();
  AnsiString DescribeRequest(const TOpenGLLumoPanel* Partner) const;
  TOpenGLLumoPanel* SharePartner();
  bool ShareLists(TOpenGLLumoPanel* Partner, HGLRC Context);
  bool StartDebugOutput();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TOpenGLContextRequest FContextRequest;
  TOpenGLLumoPanel* FShareWith = nullptr;
  std::vector<TOpenGLLumoPanel*> FSharedBy;  // the panels whose ShareWith names this one
  TOpenGLDebugMessageEvent FOnDebugMessage;

  // The format request and the window's DPI.
  int ChooseRequestedFormat();
  bool FormatRequestIsValid();
  AnsiString DescribeFormatRequest() const;
  void RebuildFontsAt(int NewDpi);
  int FontDpi();
  TOpenGLFormatRequest FFormatRequest;
  AnsiString FFormatRefusal;  // why the driver's chooser found nothing, for the report
  // The window's DPI as the panel last read it, 0 before it needed to: the
  // font lists are built at it.
  int FWindowDpi = 0;
  TOpenGLDpiChangedEvent FOnDpiChanged;
  // Context lifetime: the release event, the context kept across windows,
  // recovery from a reset.
  void DeleteContext();
  void DeleteContextAndPalette();
  void ReleaseInOwnContext();
  bool DetachContext();
  bool ContextKept() const { return FRC && !FDC; }
  bool AdoptKeptContext();
  AnsiString KeptContextRefusal();
  void ReleaseKeptContext();
  void EndKeptContext();
  void ApplyWindowStyles();
  void BuildFontLists();
  // The same, with the panel's context current.
  void RebuildFont3D();
  void RebuildFont2D();
  template <typename Rebuild>
  void InOwnContext(Rebuild Build);
  // True when the context was found reset (and made again, unless
  // OnContextLost freed the panel: the caller's watch says so).
  bool CheckForReset();
  void RecoverFromReset(GLenum Status);
  bool ReportLostFrame(const char* Member);
  bool DriverOffersRequest(const TOpenGLLumoPanel* Partner);
  TNotifyEvent FOnContextRelease;
  bool FReleasing = false;  // OnContextRelease is running
  bool FKeepContext = false;
  int FKeptFormat = 0;
  // What the window's format was chosen for.
  PIXELFORMATDESCRIPTOR FChosenForDescriptor = {};
  TOpenGLFormatRequest FChosenForRequest;
  // What the context was made for: a kept context goes on only while these hold.
  TOpenGLContextRequest FContextMadeFor;
  const TOpenGLLumoPanel* FContextSharedWith = nullptr;
  // Resets recovered, so that a capture knows its frame came from a lost context.
  int FResets = 0;
  TOpenGLContextNotKeptEvent FOnContextNotKept;
  TOpenGLContextLostEvent FOnContextLost;
  TOpenGLLumoFrameClock* FFrameClock = nullptr;

 private:
  // The calling thread's current device and rendering context, put back when
  // the scope ends: a member of one panel called from another's handler must
  // not leave its own context current under the caller's drawing. Kept only
  // when asked to; otherwise it calls nothing.
  class TCallersContext {
   public:
    explicit TCallersContext(bool Keep = true);
    // A caller's context that cannot be made current again is reported to
    // Panel with Prefix (the public members do so), unless an exception is
    // on its way out.
    TCallersContext(TOpenGLLumoPanel& Panel, std::string Prefix);
    ~TCallersContext();
    TCallersContext(const TCallersContext&) = delete;
    TCallersContext& operator=(const TCallersContext&) = delete;
    // The context is being deleted: the scopes of this thread that would put
    // it back put back nothing.
    static void Forget(HGLRC Deleted);
    // The panel that would hear of a failure is gone.
    void Unreport() { FReporter = nullptr; }
    // Puts the caller's context back before the member returns, where the
    // report of a failure (and an exception from OnError) still reaches
    // the caller; the destructor alone puts it back without a report.
    void Restore();
    template <typename T>
    T Restored(T Result) {
      Restore();
      return Result;
    }

   private:
    bool FKeep;
    HDC FDC = nullptr;
    HGLRC FRC = nullptr;
    TOpenGLLumoPanel* FReporter = nullptr;
    bool FPanelsOwn = false;  // the caller had the reporting panel's context current
    std::string FPrefix;
    void* FOuter = nullptr;  // the scope this one is inside, on this thread
    void Unlink();
    void PutBack(bool Report);
  };
  // Counts the panels' paints, resizes and OnInit running on this thread,
  // whose handlers may call another panel's members.
  class THandlerRunning {
   public:
    THandlerRunning();
    ~THandlerRunning();
    THandlerRunning(const THandlerRunning&) = delete;
    THandlerRunning& operator=(const THandlerRunning&) = delete;
    // Whether another was running when this one began.
    bool Nested() const { return FCount > 1; }
    static bool Any();

   private:
    int& FRunning;
    const int FCount;
  };

  static TFont* NewPanelFont();
  bool StylesApplyToWindow() const;
  void NudgeWidth();
  void FireEvent(const TNotifyEvent& Event);
  // The panel's own context current, or none when it has no context; false
  // (reported) when the system refuses.
  bool MakeOwnContextCurrent();
};
