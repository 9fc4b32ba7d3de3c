// Order statistics for benchmark samples.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Takes the samples by value, so sorting leaves the caller's order alone; an empty input gives 0.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Rounds p*(n-1) to the nearest index. With 5 samples and p 0.25, 1.5 becomes 1, the second
  // smallest. The min guards p above 1.
  size_t i = static_cast<size_t>(p * (v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

inline double Median(const std::vector<double>& v) { return Percentile(v, 0.5); }
inline double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
inline double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The spread of a figure's samples, as its detail.
inline std::string Spread(const std::vector<double>& v, int decimals = 3) {
  // Quartiles come from the same nearest-rank Percentile, so each one is an actual sample.
  char buf[160];
  std::snprintf(buf, sizeof buf, "min %.*f, quartiles %.*f-%.*f, max %.*f, n %zu", decimals, Min(v),
                decimals, Percentile(v, 0.25), decimals, Percentile(v, 0.75), decimals, Max(v), v.size());
  return buf;
}
