// Two sides of a ratio measured in turn: A B, B A, A B, ... Whichever side
// runs first after the other pays for what the other left behind (the
// current context, caches, a busy core), so neither always goes first.
#pragma once

#include <functional>
#include <vector>

struct Alternated {
  std::vector<double> a, b, ratios;  // ratios[i] = a[i] / b[i]
};

inline Alternated Alternate(int rounds, const std::function<double()>& a,
                            const std::function<double()>& b) {
  Alternated out;
  for (int r = 0; r < rounds; ++r) {
    double x, y;
    if (r % 2 == 0) {
      x = a();
      y = b();
    } else {
      y = b();
      x = a();
    }
    out.a.push_back(x);
    out.b.push_back(y);
    out.ratios.push_back(x / y);
  }
  return out;
}
