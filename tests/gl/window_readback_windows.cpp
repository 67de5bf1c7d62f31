// What the window shows after a buffer swap, read through GDI: the Windows counterpart
// of the X11 read-back in gl_fixture.cpp.

#include "gl_fixture.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <vector>

namespace gltest {

// Copies the client area of the current context's window into a memory bitmap, then unpacks that
// into pixels_. A GL context must be current on the calling thread, since the window is found
// through its device context.
Image Image::readWindow()
{
    // GDI does not wait for queued OpenGL commands, so they are completed before the copy.
    glFinish();
    Image image;
    image.pixels_.resize(static_cast<std::size_t>(windowWidth * windowHeight));
    HWND window = WindowFromDC(wglGetCurrentDC());
    HDC windowDc = GetDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, windowWidth, windowHeight);
    HGDIOBJ previous = SelectObject(memoryDc, bitmap);
    const BOOL copied = BitBlt(memoryDc, 0, 0, windowWidth, windowHeight, windowDc, 0, 0, SRCCOPY);
    // GetDIBits requires a bitmap that is not selected into a device context.
    SelectObject(memoryDc, previous);

    // Bottom-up rows of 32-bit BGRX pixels, as OpenGL counts rows.
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = windowWidth;
    // Positive, which is what makes the rows bottom-up.
    format.bmiHeader.biHeight = windowHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(windowWidth * windowHeight * 4));
    // A failed BitBlt counts as 0 rows, so one check covers both calls.
    const int rows = copied != 0 ? GetDIBits(memoryDc, bitmap, 0, windowHeight, bgrx.data(), &format, DIB_RGB_COLORS) : 0;

    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    if (rows != windowHeight) {
        ADD_FAILURE() << "GDI gave no image of the window (" << rows << " rows)";
        return image;
    }
    for (std::size_t i = 0; i < image.pixels_.size(); ++i) {
        // Pixel 2 takes red, green and blue from bytes 10, 9 and 8; byte 11 is skipped.
        image.pixels_[i] = {bgrx[i * 4 + 2], bgrx[i * 4 + 1], bgrx[i * 4]};
    }
    return image;
}

} // namespace gltest
