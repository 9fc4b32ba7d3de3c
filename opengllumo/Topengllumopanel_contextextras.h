// The parts of a context request beyond version, profile and flags, as attributes and text.
#pragma once

#include <vector>

#include "Topengllumopanel.h"

// The bits they add to WGL_CONTEXT_FLAGS_ARB.
int RequestExtraFlags(const TOpenGLContextRequest& Request);
// Their own attributes, appended before the list's end.
void AppendRequestExtras(const TOpenGLContextRequest& Request, std::vector<int>& Attributes);
// ", robust, no-error, release behaviour none": empty when none is asked.
AnsiString DescribeRequestExtras(const TOpenGLContextRequest& Request);
