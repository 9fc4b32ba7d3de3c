// A handler the panel runs may free the panel (or its form with it).
#pragma once

#include "vcl/Controls.h"

// Runs Call, which runs a handler of Control's: false when the handler freed
// Control, which is then touched no more by the code that called.
template <typename Call>
bool Survives(TControl* Control, Call&& Run) {
  const THandlerScope watch(Control);
  Run();
  return !watch.Freed();
}
