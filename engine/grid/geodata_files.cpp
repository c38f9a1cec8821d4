#include "engine/grid/geodata_files.h"

#include <cstdio>
#include <string>

#include "engine/platform/c_locale.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"

namespace {

// Writes the lines that `writeLines` produces to `name` through a temporary
// file; `writeLines` returns false at the first failed write.
template <class Lines>
GeodataFileResult replaceFile(const char* name, Lines writeLines) {
    const CLocaleScope numbers;
    const std::string temporary = std::string(name) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) return FileOpenFailed;
    bool good = writeLines(f);
    good = std::fflush(f) == 0 && good;
    good = !std::ferror(f) && good;
    good = std::fclose(f) == 0 && good;
    if (!good || std::rename(temporary.c_str(), name) != 0) {
        std::remove(temporary.c_str());
        return FileWriteFailed;
    }
    return FileWritten;
}

}  // namespace

GeodataFileResult writeGeodataFile(const char* name) {
    // The count never reaches past the arrays the reader made.
    const int count = NoGeodata < GeodataCapacity ? NoGeodata : GeodataCapacity;
    if (count <= 0 || !GeodataX || !GeodataY || !GeodataZ) return NothingToWrite;
    return replaceFile(name, [count](std::FILE* f) {
        for (int i = 0; i < count; ++i)
            if (std::fprintf(f, "E %lf %lf %lf\n", GeodataX[i], GeodataY[i], GeodataZ[i]) < 0) return false;
        return std::fputs("Z 0 0 0\n", f) >= 0;
    });
}

GeodataFileResult writeFixpointFile(const char* name) {
    return replaceFile(name, [](std::FILE* f) {
        const int count = NoFixpoints < FixpointCapacity ? NoFixpoints : FixpointCapacity;
        for (int k = 1; k <= count; ++k)
            if (std::fprintf(f, "W 6 %d %d\n", W6[k], W6_2[k]) < 0) return false;
        return true;
    });
}
