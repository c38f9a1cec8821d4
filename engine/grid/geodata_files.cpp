/*
 * Writes the points and fixpoints held in the state arrays as text lines, each count capped at its
 * array capacity, through the shared temporary-file writer.
 */
#include "engine/grid/geodata_files.h"

#include <cstdio>

#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"

GeodataFileResult writeGeodataFile(const char* name) {
    // The count never reaches past the arrays the reader made.
    const int count = NoGeodata < GeodataCapacity ? NoGeodata : GeodataCapacity;
    // Returning before the writer is called leaves an earlier file of that name untouched.
    if (count <= 0 || !GeodataX || !GeodataY || !GeodataZ) return NothingToWrite;
    return writeFileThroughTemporary(name, [count](std::FILE* f) {
        for (int i = 0; i < count; ++i)
            if (std::fprintf(f, "E %lf %lf %lf\n", GeodataX[i], GeodataY[i], GeodataZ[i]) < 0) return false;
        return std::fputs("Z 0 0 0\n", f) >= 0;
    });
}

GeodataFileResult writeFixpointFile(const char* name) {
    return writeFileThroughTemporary(name, [](std::FILE* f) {
        const int count = NoFixpoints < FixpointCapacity ? NoFixpoints : FixpointCapacity;
        // Fixpoints count from 1, so slot `count` is written too, unlike the geodata points above.
        for (int k = 1; k <= count; ++k)
            if (std::fprintf(f, "W 6 %d %d\n", W6[k], W6_2[k]) < 0) return false;
        return true;
    });
}
