#pragma once
// Benchmarks print their figures as ratios against a reference measured in the same run:
// a pair registered here is reported after all benchmarks as "ours / reference".

#include <string>

namespace bench {

// Compares the bytes per second (or, without bytes, the time per iteration) of two benchmarks.
void vergleichen(std::string titel, std::string unser, std::string referenz);

}  // namespace bench
