// A page to print into: a white 32-bit bitmap of 400 by 300 in a memory DC at
// the display's resolution, read back pixel by pixel.
#pragma once

#include <windows.h>

#include <algorithm>

struct PrintPage {
  static const int kWidth = 400, kHeight = 300;
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
  DWORD* bits = nullptr;

  PrintPage() {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    std::fill(bits, bits + kWidth * kHeight, 0xFFFFFFu);
  }
  ~PrintPage() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  PrintPage(const PrintPage&) = delete;
  PrintPage& operator=(const PrintPage&) = delete;

  COLORREF At(int x, int y) const {
    const DWORD p = bits[y * kWidth + x];
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
  // Where anything but white landed; right < left when nothing did.
  RECT Drawn() const {
    RECT r = {kWidth, kHeight, 0, 0};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if ((bits[y * kWidth + x] & 0xFFFFFF) != 0xFFFFFF)
          r = {std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
               std::max<LONG>(r.bottom, y + 1)};
    return r;
  }
};
