#pragma once
// A Tecplot file as VTK's own Tecplot reader reads it (and, when asked, as
// meshio reads it), through tests/support/tecplot_read.py under the system
// /usr/bin/python3.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct TecplotZone {
    std::string type;  // the VTK data set class: vtkStructuredGrid, vtkUnstructuredGrid
    int points = 0;
    int cells = 0;
    std::vector<int> cellTypes;  // the distinct VTK cell types
    std::vector<std::string> arrayNames;  // in the reader's order
    std::map<std::string, std::vector<double>> arrays;
};

struct TecplotRead {
    bool ok = false;
    std::string failure;                // why the read failed (with the script's output)
    std::vector<std::string> messages;  // VTK's warnings and errors
    std::vector<TecplotZone> zones;
    int meshioPoints = -1;
    int meshioHexahedra = -1;
};

TecplotRead readTecplot(const std::filesystem::path& file, bool withMeshio = false);
