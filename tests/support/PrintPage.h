// A page to print into: a white 32-bit bitmap (400 by 300 unless told) in a
// memory DC at the display's resolution, read back pixel by pixel.
#pragma once

#include <windows.h>

#include <algorithm>

struct PrintPage {
  static const int kWidth = 400, kHeight = 300;
  const int width, height;
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
  DWORD* bits = nullptr;

  explicit PrintPage(int w = kWidth, int h = kHeight) : width(w), height(h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    std::fill(bits, bits + width * height, 0xFFFFFFu);
  }
  ~PrintPage() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  PrintPage(const PrintPage&) = delete;
  PrintPage& operator=(const PrintPage&) = delete;

  COLORREF At(int x, int y) const {
    const DWORD p = bits[y * width + x];
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
  // Where anything but white landed; right < left when nothing did.
  RECT Drawn() const {
    RECT r = {width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((bits[y * width + x] & 0xFFFFFF) != 0xFFFFFF)
          r = {std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
               std::max<LONG>(r.bottom, y + 1)};
    return r;
  }
};
