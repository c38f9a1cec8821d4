#pragma once
// Reading a written VTK file back with VTK's own legacy reader
// (tests/support/vtk_check.py under /usr/bin/python3, Debian package
// python3-vtk9), and picking values out of the file's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_dir.h"

struct VtkExpect {
    int points = -1;
    int cells = -1;
    std::vector<std::string> fields;  // each among the point or cell fields
    bool hexahedra = false;           // every cell a hexahedron of positive volume
    bool flatHexahedraOk = false;     // ... or of zero volume
    int polygons = -1;                // polygon data of this many polygons
};

// Runs the reader check on `name` in the case directory. With `measures`, it
// receives one value per cell as the reader builds it: the volume of a
// hexahedron, the area of a polygon.
testing::AssertionResult readByVtk(const CaseDir& dir, const std::string& name, const VtkExpect& expect = {},
                                   std::vector<double>* measures = nullptr);

// The numbers after the line `header` (past a LOOKUP_TABLE line), `count` of
// them.
std::vector<double> valuesAfter(const std::vector<std::string>& lines, const std::string& header, std::size_t count);

// The `count` text lines after the line `header`; none when there are fewer.
std::vector<std::string> linesAfter(const std::vector<std::string>& lines, const std::string& header,
                                    std::size_t count);

// The numbers of one text line.
std::vector<double> numbersOf(const std::string& line);

// The names of the SCALARS lines, in file order.
std::vector<std::string> scalarFieldNames(const std::vector<std::string>& lines);

// The files in the case directory other than "zidido", sorted by name.
std::vector<std::string> writtenFiles(const CaseDir& dir);
