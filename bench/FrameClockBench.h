// The frame clock's figures (FrameClock.cpp).
#pragma once

#include "Report.h"

void FrameClockFigures(Report& report);
