// The cost as the work grows: many panels on one form, the whole application
// loop, and forms of multisampled panels, each against a raw program.
#pragma once

#include <string>

#include "Report.h"
#include "vcl/Forms.h"

// N panels on one form repainted in turn against N raw windows and contexts.
void ManyPanelsPaint(int rounds, int paints, Report& report);

// TApplication::Run against a raw PeekMessage loop, each in a process of its
// own started from this program, alternated.
void WholeApplication(int rounds, int frames, Report& report);
// The body of one such process: "panel" or "raw"; prints frames per second.
int RunLoopSide(const std::string& side, int frames);

// Four multisampled panels on one form against four raw multisample windows
// that share one helper window's query.
void MultiSampledCreation(int rounds, TForm& form, Report& report);

// What the panel's window creation adds over the raw one, in parts.
void WindowCreationParts(int rounds, int creations, TForm& form, Report& report);

// A frame of 1920 by 1080 captured off screen against a raw program drawing
// into a framebuffer object and reading it back.
void OffscreenCapture(int rounds, TForm& form, Report& report);
// A re-parent of a multisampled panel with both fonts that keeps its context
// against one that makes it again, and the reset check of a robust context.
void ReParentKeptAgainstRecreated(int rounds, int moves, Report& report);
void ResetCheckCost(int rounds, TForm& form, Report& report);
