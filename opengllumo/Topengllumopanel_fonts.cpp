// The font display lists: one list per character, built from the panel's
// outline and bitmap fonts in the current rendering context.
#include <cmath>
#include <memory>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// A size in pixels at one DPI, given at another; halves round away from zero.
LONG AtDpi(LONG Pixels, int Dpi, int FontDpi) {
  return static_cast<LONG>(std::lround(static_cast<double>(Pixels) * Dpi / FontDpi));
}

// A private copy of the font at the window's DPI, selected into the device
// context while the glyphs are built. GDI keeps a selected font alive, so the
// previous font is put back before the copy is deleted.
class SelectedFontCopy {
 public:
  SelectedFontCopy(HDC DC, TFont* Font, int Dpi) : dc_(DC) {
    LOGFONTA description = {};
    sys.GetObjectA(Font->Handle(), sizeof description, &description);
    if (Dpi != Font->PixelsPerInch()) {
      description.lfHeight = AtDpi(description.lfHeight, Dpi, Font->PixelsPerInch());
      description.lfWidth = AtDpi(description.lfWidth, Dpi, Font->PixelsPerInch());
    }
    copy_ = sys.CreateFontIndirectA(&description);
    if (copy_) previous_ = sys.SelectObject(dc_, copy_);
  }
  ~SelectedFontCopy() {
    if (previous_) sys.SelectObject(dc_, previous_);
    if (copy_) sys.DeleteObject(copy_);
  }
  SelectedFontCopy(const SelectedFontCopy&) = delete;
  SelectedFontCopy& operator=(const SelectedFontCopy&) = delete;

 private:
  HDC dc_;
  HFONT copy_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// A record owning a fresh range of list names, or null when none is free
// (no count, no room, no current context). Owned at once, so the names go
// back if anything after fails.
template <typename Record>
std::unique_ptr<Record> ReserveLists(int FirstGlyph, int NumGlyphs) {
  GLuint listBase = sys.glGenLists(NumGlyphs);
  if (listBase == 0) return nullptr;
  std::unique_ptr<Record> record(new Record);
  record->FirstGlyph = FirstGlyph;
  record->NumGlyphs = NumGlyphs;
  record->ListBase = listBase;
  return record;
}

}  // namespace

// A list base of 0 names no lists (glGenLists never gives it): the record's
// lists went with their context.
OpenGLLumoFont3D::~OpenGLLumoFont3D() {
  delete[] GlyphMetrics;
  if (ListBase) sys.glDeleteLists(ListBase, NumGlyphs);
}

OpenGLLumoFont2D::~OpenGLLumoFont2D() {
  if (ListBase) sys.glDeleteLists(ListBase, NumGlyphs);
}

void TOpenGLLumoPanel::ForgetFontLists() {
  if (FFont3D) FFont3D->ListBase = 0;
  if (FFont2D) FFont2D->ListBase = 0;
}

OpenGLLumoFont3D* TOpenGLLumoPanel::MakeFont3D(TFont* Font, int FirstGlyph, int NumGlyphs,
                                               float MaxDeviation, float Extrusion, int Format) {
  if (!Font) return nullptr;
  std::unique_ptr<OpenGLLumoFont3D> record = ReserveLists<OpenGLLumoFont3D>(FirstGlyph, NumGlyphs);
  if (!record) return nullptr;
  record->Extrusion = Extrusion;
  record->GlyphMetrics = new GLYPHMETRICSFLOAT[NumGlyphs]();

  SelectedFontCopy copy(FDC, Font, FontDpi());
  sys.wglUseFontOutlinesA(FDC, FirstGlyph, NumGlyphs, record->ListBase, MaxDeviation, Extrusion,
                          Format, record->GlyphMetrics);
  return record.release();
}

OpenGLLumoFont2D* TOpenGLLumoPanel::MakeFont2D(TFont* Font, int FirstGlyph, int NumGlyphs) {
  if (!Font) return nullptr;
  std::unique_ptr<OpenGLLumoFont2D> record = ReserveLists<OpenGLLumoFont2D>(FirstGlyph, NumGlyphs);
  if (!record) return nullptr;

  SelectedFontCopy copy(FDC, Font, FontDpi());
  sys.wglUseFontBitmapsA(FDC, FirstGlyph, NumGlyphs, record->ListBase);
  return record.release();
}

void TOpenGLLumoPanel::BuildFontLists() {
  if (FFont3D_Enabled) RebuildFont3D();
  if (FFont2D_Enabled) RebuildFont2D();
}

// A program may ask with another panel's context current, whose lists of the
// same names must stay.
template <typename Rebuild>
void TOpenGLLumoPanel::InOwnContext(Rebuild Build) {
  if (!FRC) return;
  TCallersContext caller(*this, "wglMakeCurrent:");
  if (MakeCurrent()) (this->*Build)();
  caller.Restore();
}

void TOpenGLLumoPanel::BuildFont3D() { InOwnContext(&TOpenGLLumoPanel::RebuildFont3D); }
void TOpenGLLumoPanel::BuildFont2D() { InOwnContext(&TOpenGLLumoPanel::RebuildFont2D); }

void TOpenGLLumoPanel::RebuildFont3D() {
  delete FFont3D;
  FFont3D = nullptr;
  FFont3D = MakeFont3D(FFont3D_Type, FFont3D_FirstGylph, FFont3D_NumGylph, FFont3D_MaxDeviation,
                       FFont3D_Extrustion, FWglFontFormat);
}

void TOpenGLLumoPanel::RebuildFont2D() {
  delete FFont2D;
  FFont2D = nullptr;
  FFont2D = MakeFont2D(FFont2D_Type, FFont2D_FirstGylph, FFont2D_NumGylph);
}
