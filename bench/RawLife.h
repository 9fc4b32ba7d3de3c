// The soak's raw twin: one life of four child windows making the system calls
// a panel life makes (window, device context, multisample probe, pixel
// format, context, outline and bitmap font lists, three paints, teardown),
// written as a careful user would, so that what Wine itself keeps per life
// can be told from what the panel and the framework keep.
#pragma once

#include <windows.h>

void RawLife(HWND Parent);
