/*
 * Resolves colours, builds GDI fonts on demand, and manages bitmaps and metafiles that are drawn
 * through canvases. Each TFont setter stores its field and calls Changed, which drops the cached
 * HFONT. The next Handle call then rebuilds the font from every field. TBitmap keeps its DIB
 * section selected into its own memory DC. TMetafileCanvas records into a DC whose finished
 * picture passes to its TMetafile when the canvas is destroyed.
 */
#include "Graphics.h"

#include <algorithm>
#include <string>

COLORREF ColorToRGB(TColor Color) {
  // The high bit makes a system colour negative as a signed 32-bit value, and its low byte is the
  // index, so clBtnFace resolves to GetSysColor(COLOR_BTNFACE).
  if (Color < 0) return GetSysColor(Color & 0xFF);
  return static_cast<COLORREF>(Color);
}

LUMO_IMPLEMENT_CLASS(TFont, TPersistent)

TFont::TFont() = default;

TFont::~TFont() {
  if (FHandle) DeleteObject(FHandle);
}

void TFont::Assign(TPersistent* Source) {
  TFont* source = dynamic_cast<TFont*>(Source);
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  FName = source->FName;
  FStyle = source->FStyle;
  FHeight = source->FHeight;
  FCharset = source->FCharset;
  FColor = source->FColor;
  FPitch = source->FPitch;
  // Pixels per inch is copied too, so Size reads the same on the copy as on the source.
  FPixelsPerInch = source->FPixelsPerInch;
  Changed();
}

// A font always has a face: an empty name keeps the one it has, so a form
// file that stores '' reads as the font it will write back.
void TFont::SetName(const AnsiString& Value) {
  if (Value.empty()) return;
  FName = Value;
  Changed();
}

void TFont::SetStyle(const TFontStyles& Value) {
  FStyle = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  FHeight = Value;
  Changed();
}

// MulDiv rounds: the default Height -11 at 96 pixels per inch gives -MulDiv(-11, 72, 96) = 8
// points, and SetSize(8) gives back -MulDiv(8, 96, 72) = -11.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }

void TFont::SetCharset(TFontCharset Value) {
  FCharset = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  FPitch = Value;
  Changed();
}

HFONT TFont::Handle() {
  if (FHandle) return FHandle;
  LOGFONTA lf = {};
  lf.lfHeight = FHeight;
  lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = FStyle.Contains(fsItalic);
  lf.lfUnderline = FStyle.Contains(fsUnderline);
  lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
  lf.lfCharSet = FCharset;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = FPitch == fpFixed ? FIXED_PITCH : FPitch == fpVariable ? VARIABLE_PITCH
                                                                               : DEFAULT_PITCH;
  // lstrcpynA copies at most LF_FACESIZE - 1 characters and always adds the terminator, so a
  // longer name is cut short.
  lstrcpynA(lf.lfFaceName, FName.c_str(), LF_FACESIZE);
  FHandle = CreateFontIndirectA(&lf);
  return FHandle;
}

void TFont::Changed() {
  // Deleting the cached handle makes the next Handle call build a new font from the current
  // fields.
  if (FHandle) {
    DeleteObject(FHandle);
    FHandle = nullptr;
  }
  if (OnChange.Assigned()) OnChange(this);
}

// ---------------------------------------------------------------- pictures

void TCanvas::StretchDraw(const RECT& Rect, const TMetafile& Graphic) {
  if (Graphic.Handle()) PlayEnhMetaFile(FHandle, Graphic.Handle(), &Rect);
}

TBitmap::~TBitmap() { Free(); }

void TBitmap::Free() {
  if (FCanvas.Handle()) {
    // The DC's original object goes back in before the DC is deleted, so FBitmap is no longer
    // selected into a DC when it is deleted.
    SelectObject(FCanvas.Handle(), FOld);
    DeleteDC(FCanvas.Handle());
  }
  if (FBitmap) DeleteObject(FBitmap);
  FCanvas.Select(nullptr);
  FBitmap = nullptr;
  FWidth = FHeight = 0;
}

// The new bitmap is made before the old one goes, so a size that fails keeps
// the picture. A side of 0 makes an empty bitmap, with no pixels to draw on.
void TBitmap::SetSize(int Width, int Height) {
  const std::string size = std::to_string(Width) + "x" + std::to_string(Height);
  // The size text is built first so both errors can name it, for example "-1x5".
  if (Width < 0 || Height < 0) throw EInvalidGraphic("TBitmap: " + size + " is not a size");
  if (Width == 0 || Height == 0) {
    Free();
    FWidth = Width;
    FHeight = Height;
    return;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = Width;
  info.bmiHeader.biHeight = -Height;  // rows from the top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = bitmap ? CreateCompatibleDC(nullptr) : nullptr;
  if (!dc) {
    if (bitmap) DeleteObject(bitmap);
    throw EOutOfResources("TBitmap: cannot make a bitmap of " + size);
  }
  Free();
  FBitmap = bitmap;
  FOld = SelectObject(dc, bitmap);
  FCanvas.Select(dc);
  FWidth = Width;
  FHeight = Height;
  // The count is computed in size_t so Width * Height does not overflow int; 0x00FFFFFF is white,
  // so 100 by 50 fills 5000 white pixels.
  std::fill_n(static_cast<DWORD*>(bits), static_cast<std::size_t>(Width) * Height, 0xFFFFFFu);
}

TMetafile::~TMetafile() { SetHandle(nullptr); }

void TMetafile::SetHandle(HENHMETAFILE Picture) {
  // Passing the handle already held does nothing, so that picture is not deleted.
  if (FHandle && FHandle != Picture) DeleteEnhMetaFile(FHandle);
  FHandle = Picture;
}

// The frame is the metafile's size; logical units are Inch to the inch on
// whatever device it is recorded against.
TMetafileCanvas::TMetafileCanvas(TMetafile& Metafile, HDC ReferenceDevice) : FMetafile(Metafile) {
  const RECT frame = {0, 0, Metafile.MMWidth(), Metafile.MMHeight()};
  // With MMWidth 0 no frame is passed, and GDI sizes the picture from what is drawn.
  FHandle = CreateEnhMetaFileA(ReferenceDevice, nullptr, Metafile.MMWidth() > 0 ? &frame : nullptr, nullptr);
  if (!FHandle) throw EOutOfResources("TMetafileCanvas: cannot make a metafile");
  SetMapMode(FHandle, MM_ANISOTROPIC);
  // Window extent Inch against viewport extent the device's DPI makes Inch logical units one inch:
  // at the default 600 on a 96 dpi screen, 600 units span 96 pixels.
  SetWindowExtEx(FHandle, Metafile.Inch(), Metafile.Inch(), nullptr);
  SetViewportExtEx(FHandle, GetDeviceCaps(FHandle, LOGPIXELSX), GetDeviceCaps(FHandle, LOGPIXELSY), nullptr);
}

// Closing the recording ends the DC and hands the finished picture to the metafile, which deletes
// any picture it held before.
TMetafileCanvas::~TMetafileCanvas() { FMetafile.SetHandle(CloseEnhMetaFile(FHandle)); }
