#pragma once
// The point and fixpoint files that the windows write from the editors' data.
//
// Geodata point file: one line "E %lf %lf %lf" per point (GeodataX/Y/Z,
// indexes 0..NoGeodata-1) and the end line "Z 0 0 0". Copied to "geodata" it
// reads back as the same points (F 225 at its defaults).
// Fixpoint file: one line "W 6 %d %d" per fixpoint (W6/W6_2, 1..NoFixpoints),
// ready to be copied into "control".
//
// Both are composed in the C locale and written under a temporary name that
// is renamed over the file only when every write and the close succeeded, so
// a failed write leaves an earlier file as it was. A caller on another thread
// than a running computation holds the engine-state mutex while they run.

#include <cstdio>
#include <string>

#include "engine/platform/c_locale.h"
#include "engine/setup/checked_file.h"

enum GeodataFileResult {
    FileWritten = 0,
    NothingToWrite = 1,   // no geodata point: no file is written
    FileOpenFailed = -1,  // the file could not be created
    FileWriteFailed = -2, // a write, the close or the rename failed
};

// Writes the geodata points to `name`; no file when there is no point.
GeodataFileResult writeGeodataFile(const char* name);

// Writes the fixpoints to `name`; with no fixpoint the file is empty.
GeodataFileResult writeFixpointFile(const char* name);

// Writes the lines that `writeLines(std::FILE*)` produces to `name` in the C
// locale, through a temporary file renamed over `name` only when every write
// and the close succeeded (a failure is reported in "zidido"); `writeLines`
// returns false at a failed write.
template <class Lines>
GeodataFileResult writeFileThroughTemporary(const char* name, Lines writeLines) {
    const CLocaleScope numbers;
    CheckedFile f(name);
    if (!f) return FileOpenFailed;
    if (!writeLines(f.get())) return FileWriteFailed;  // the temporary file goes, the earlier stays
    return f.finish() ? FileWritten : FileWriteFailed;
}
