/*
 * Storage for the shared case texts, all zero bytes at start.
 */
#include "engine/state/case_text.h"

char Title[TitleSize];
char WrittenFrom[WrittenFromSize];
