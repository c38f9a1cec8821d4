#pragma once
// Texts of the case that the engine and the windows share.

// The title (data set T). Position 0 is never written; the title text stands
// from position 1, at most 68 characters and a blank, and is always ended by a
// zero byte.
constexpr int TitleSize = 71;
extern char Title[TitleSize];

// The reason line the result writers put into their files.
constexpr int WrittenFromSize = 100;
extern char WrittenFrom[WrittenFromSize];
