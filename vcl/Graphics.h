// Colours, fonts, and the pictures a program draws into: bitmaps and metafiles.
#pragma once

#include <windows.h>

#include "Classes.h"

typedef std::int32_t TColor;
// System colours carry the high bit and the COLOR_ index in the low byte.
const TColor clScrollBar = static_cast<TColor>(0x80000000 | COLOR_SCROLLBAR);
const TColor clBtnFace = static_cast<TColor>(0x80000000 | COLOR_BTNFACE);
const TColor clWindow = static_cast<TColor>(0x80000000 | COLOR_WINDOW);
const TColor clWindowText = static_cast<TColor>(0x80000000 | COLOR_WINDOWTEXT);
const TColor clBlack = 0x000000;
const TColor clMaroon = 0x000080;
const TColor clGreen = 0x008000;
const TColor clNavy = 0x800000;
const TColor clRed = 0x0000FF;
const TColor clLime = 0x00FF00;
const TColor clBlue = 0xFF0000;
const TColor clWhite = 0xFFFFFF;

// The RGB value of a colour, system colours resolved.
COLORREF ColorToRGB(TColor Color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
typedef Set<TFontStyle, fsBold, fsStrikeOut> TFontStyles;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
typedef std::uint8_t TFontCharset;

class TFont : public TPersistent {
  LUMO_DECLARE_CLASS(TFont, TPersistent)
 public:
  TFont();
  ~TFont() override;

  void Assign(TPersistent* Source) override;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& Value);
  const TFontStyles& Style() const { return FStyle; }
  void SetStyle(const TFontStyles& Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  // Size in points, derived from Height at the font's pixels per inch.
  int Size() const;
  void SetSize(int Value);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  int PixelsPerInch() const { return FPixelsPerInch; }

  // The GDI font, made on demand and made again after a change. The font
  // object owns it.
  HFONT Handle();

  TNotifyEvent OnChange;

 private:
  void Changed();

  AnsiString FName = "MS Sans Serif";
  TFontStyles FStyle;
  int FHeight = -11;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  TFontPitch FPitch = fpDefault;
  int FPixelsPerInch = 96;
  HFONT FHandle = nullptr;
};

class TMetafile;

// A device context and what the framework's canvas does with it.
class TCanvas {
 public:
  HDC Handle() const { return FHandle; }
  // The colour at X, Y; CLR_INVALID outside the surface.
  COLORREF Pixels(int X, int Y) const { return GetPixel(FHandle, X, Y); }
  // Plays the metafile's picture stretched over Rect.
  void StretchDraw(const RECT& Rect, const TMetafile& Graphic);

 protected:
  HDC FHandle = nullptr;
};

class EInvalidGraphic : public Exception {
  using Exception::Exception;
};

// A bitmap of 32-bit pixels with a canvas to draw into: a page to play a
// metafile back onto, or to draw a frame into. White when sized.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  ~TBitmap();

  // Raises EInvalidGraphic for a negative side and EOutOfResources when the
  // system cannot make it, naming the size and keeping the picture it had.
  // A side of 0 makes an empty bitmap.
  void SetSize(int Width, int Height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TCanvas* Canvas() { return &FCanvas; }

 private:
  struct TBitmapCanvas : TCanvas {
    void Select(HDC DC) { FHandle = DC; }
  } FCanvas;
  void Free();

  int FWidth = 0, FHeight = 0;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
};

// An enhanced metafile: its size in hundredths of a millimetre and, for a
// canvas drawing into it, Inch logical units to the inch (600 by default).
class TMetafile {
 public:
  TMetafile() = default;
  TMetafile(const TMetafile&) = delete;
  TMetafile& operator=(const TMetafile&) = delete;
  ~TMetafile();

  int MMWidth() const { return FMMWidth; }
  int MMHeight() const { return FMMHeight; }
  void SetMMWidth(int Value) { FMMWidth = Value; }
  void SetMMHeight(int Value) { FMMHeight = Value; }
  int Inch() const { return FInch; }
  void SetInch(int Value) { FInch = Value; }
  // The picture, once a canvas drew it; nullptr before.
  HENHMETAFILE Handle() const { return FHandle; }
  // Takes Picture, replacing (and deleting) the one held.
  void SetHandle(HENHMETAFILE Picture);

 private:
  int FMMWidth = 0, FMMHeight = 0, FInch = 600;
  HENHMETAFILE FHandle = nullptr;
};

// Draws into a metafile in its units (Inch to the inch); the picture becomes
// the metafile's when the canvas is freed. ReferenceDevice nullptr: the screen.
class TMetafileCanvas : public TCanvas {
 public:
  TMetafileCanvas(TMetafile& Metafile, HDC ReferenceDevice);
  TMetafileCanvas(const TMetafileCanvas&) = delete;
  TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;
  ~TMetafileCanvas();

 private:
  TMetafile& FMetafile;
};
