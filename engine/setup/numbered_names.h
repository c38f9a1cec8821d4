#pragma once
// The one rule by which every result writer names a numbered file.
//
// With numbering on, a writer takes the first number n = 0, 1, 2, ... whose
// name is not taken by an existing file, so the gap a deleted file left is
// filled first; nothing remembers the last number. The search stops at
// LastOutputNumber: when every number up to it is taken, that name is used
// again and overwritten. The number is written zero-filled to the writer's
// digit count (longer numbers in full), between the writer's stem and suffix;
// an MPI process number (F 308) belongs in the stem, before the sequence
// number.
#include <string>

inline constexpr int LastOutputNumber = 999998;

// True when the writers number their files: P 10 or P 15 is not 0.
bool numberedOutputOn();

// stem + n zero-filled to `digits` + suffix, for the first n whose name no
// file has; for example ("result.", 4) gives "result.0000" in an empty
// directory.
std::string NumberedOutputName(const std::string& stem, int digits, const std::string& suffix = "");

// The stem or fixed name with the MPI process number: `withMpi` formatted
// with F 308 when F 308 is not 0 (the format holds one %d), else `plain`.
std::string mpiName(const char* plain, const char* withMpi);
