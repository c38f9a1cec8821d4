/*
 * Prepares example cases for a test by copying their files and editing the text of "control" and
 * "koosurf" line by line. The editing functions take and return strings, so the caller has to
 * write the result back before a run sees it. The last function picks the report times out of the
 * log of such a run.
 */
#include "tests/support/example_case.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

std::string copyExample(const CaseDir& dir, const char* example) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / example;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.is_regular_file() && entry.path().filename().string().rfind("README", 0) != 0)
            fs::copy_file(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::overwrite_existing);
    return dir.read("control");
}

std::string reshapedKoosurf(const std::string& koosurf,
                            const std::function<void(int i, int j, double& bed, double& level)>& change) {
    // The numbering and position are left unnamed or passed on by value, so change can alter the
    // bed and level only.
    return movedKoosurf(koosurf, [&](int i, int j, double&, double&, double& bed, double& level) {
        change(i, j, bed, level);
    });
}

std::string movedKoosurf(const std::string& koosurf,
                         const std::function<void(int& i, int& j, double& x, double& y, double& bed, double& level)>& change) {
    std::istringstream in(koosurf);
    std::string out, line;
    while (std::getline(in, line)) {
        int i = 0, j = 0;
        double x = 0, y = 0, bed = 0, level = 0;
        char row[200];
        // A line with fewer than six leading numbers, such as a heading, is copied through
        // unchanged.
        if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf", &i, &j, &x, &y, &bed, &level) != 6) {
            out += line + "\n";
            continue;
        }
        change(i, j, x, y, bed, level);
        // Each row is printed anew with six decimals, even if change did nothing: 0.12345678
        // becomes 0.123457, and text after the sixth number is dropped.
        std::snprintf(row, sizeof row, "%d %d %f %f %f %f\n", i, j, x, y, bed, level);
        out += row;
    }
    return out;
}

std::string setControlLine(std::string control, const std::string& start, const std::string& line) {
    std::istringstream in(control);
    std::string out, each;
    bool replaced = false;
    while (std::getline(in, each)) {
        // This is a plain prefix test, so "F 1" also matches "F 10 5"; a start of "F 1 " with its
        // trailing space does not.
        if (!replaced && each.rfind(start, 0) == 0) {
            out += line + "\n";
            replaced = true;
        } else {
            out += each + "\n";
        }
    }
    if (!replaced) out += line + "\n";
    return out;
}

std::vector<double> reportTimes(const std::vector<std::string>& log) {
    std::vector<double> times;
    for (const std::string& line : log) {
        double t = 0.0;
        // In "Time: 10. Continuity" the number takes the dot as its decimal point and the dot in
        // the format finds no match, but the count is already 1.
        if (line.find(". Continuity: Bedchange ") != std::string::npos &&
            std::sscanf(line.c_str(), "Time: %lg.", &t) == 1)
            times.push_back(t);
    }
    return times;
}
