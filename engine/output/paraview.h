#pragma once
// The ParaView writers (legacy VTK files in ASCII) and what they share.
//
// Every file begins "# vtk DataFile Version 2.0", a title line that starts
// with "FLOXA 2", "ASCII" and one DATASET line, and declares each scalar field
// as "SCALARS " name " float" and "LOOKUP_TABLE default" before its values.
//
// A VTK reader splits a SCALARS line at blanks and gives up on the field (and
// on every field after it) when the name holds a blank or is empty, and it
// keeps only one of two fields of the same name. So the writers pass every
// field name through VtkFieldNames: blanks inside a name become '_', blanks
// around it are dropped, an empty name takes a default, and a name already in
// the file gets a suffix "_2", "_3", ... Likewise one value that is not a
// finite number (or lies beyond the range of a float field) makes the reader
// reject the whole file; VtkFile writes such a value as 0 and leaves one
// warning line per file in "zidido".
//
// Numbers are written in the C locale whatever the calling thread's locale.
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "engine/setup/checked_file.h"

#include "engine/state/control_g.h"

// The ParaView plan file. `block` 0 or below: the plot block
// (paraViewPlotBlock) in "ParaView2.vtk", or numbered ("pav2_N.vtk") when
// `numbered` is 1 or P 10 is set. `block` above 0: that block, in
// "ParaView2_n<block>.vtk" or its numbered form. Returns an OutputResult
// (output_dispatcher.h).
int writeParaView2D(int numbered, int block);
// The block of the whole-grid plan file: with F 268 = 1 the last nested or
// refined block, otherwise (or when there is none) block 1.
int paraViewPlotBlock();

// The ParaView 3-D file of grid block 1: "ParaView3U.vtk", or numbered when
// P 10 or P 15 is set or the time series holds snapshot times. The argument
// has no effect on the file. Returns an OutputResult.
int writeParaView3D(int request);

// The bed layers of a block as sections and solids, one element per layer of
// every column written (see paraview_bed.cpp). The section writers take a
// grid line of the block's columns; 0 takes the middle line, and a line
// outside the block's columns writes nothing. The files are numbered while
// P 10 is set. Each returns an OutputResult.
int writeParaBed2D(int block, int line);   // along grid line j: "ParaBed2D.vtk"
int writeParaBed2DC(int block, int line);  // along grid line i: "ParaBed2DC.vtk"
int writeParaBed3D(int block);             // every column: "ParaBed3D.vtk"

// A vertical section through the cells of the columns (line, j) of a block,
// with the velocity across the section and one field per G 24 output
// variable: "ParaCross_<block>_<line>.vtk", numbered while P 10 or P 15 is
// set or the time series holds snapshot times. A block or line that is not
// one of the grid's is reported in "zidido" and writes nothing. Returns an
// OutputResult.
int writeParaCross(int block, int line);

// ---- Shared by the ParaView writers -------------------------------------------

// Where a writer puts its file, and whether the name is a numbered one.
struct OutputFileName {
    std::string name;
    bool numbered;
};

// The field name of an output variable in the 3-D files; `layer` is the
// bed-layer index the item selects.
std::string paraView3DName(const OutputVariable& item, int layer);

// A name formatted with printf conversions.
std::string formatName(const char* text);
template <class... Args>
std::string formatName(const char* fmt, Args... args) {
    char name[160];
    std::snprintf(name, sizeof name, fmt, args...);
    return name;
}

// `name` as a VTK reader takes it: blanks around it dropped, every blank or
// other white space inside it turned into '_'.
std::string vtkFieldName(const std::string& name);

// The field names of one file.
class VtkFieldNames {
public:
    // vtkFieldName(name), or `fallback` when that is empty, made unique in the
    // file by a suffix "_2", "_3", ... when the name is taken.
    std::string take(const std::string& name, const std::string& fallback);

private:
    std::set<std::string> used_;
};

// A text of the engine state as part of a header line: at most `size`
// characters, up to the first control character.
std::string headerText(const char* text, int size);

// The case title as the title line shows it: from its second character, up
// to the first control character.
std::string vtkTitle();

// One legacy VTK file being written.
class VtkFile {
public:
    VtkFile() = default;
    ~VtkFile();
    VtkFile(const VtkFile&) = delete;
    VtkFile& operator=(const VtkFile&) = delete;

    // Opens `name` for writing; `mode` "a" appends. A name that cannot be
    // opened is reported in "zidido" and on standard error and counts as lost
    // output (the run does not end as finished); open returns false.
    // `numbered` tells a numbered name from a fixed one (both are met alike).
    bool open(const std::string& name, bool numbered, const char* mode = "w");
    std::FILE* stream() const { return f_; }
    const std::string& name() const { return name_; }

    // Names the part of the file the next values belong to ("POINTS", a
    // field name), for the warning line.
    void part(const std::string& what) { part_ = what; }
    // `v`, or 0 when it is not finite or beyond the float range; such values
    // are counted for the warning line.
    double value(double v);
    // `lead` followed by the value as "%lg", or "0.0" when its magnitude is
    // below 1e-14.
    void general(const char* lead, double v);

    // Closes the file and puts it in place; then writes the warning line for
    // values written as 0. OutputWritten, or OutputFailed when the file could
    // not be written completely (reported in "zidido" and on standard error;
    // an earlier file of the name stays).
    int close();

private:
    std::unique_ptr<CheckedFile> file_;
    std::unique_ptr<CheckedAppend> appended_;
    std::FILE* f_ = nullptr;
    std::string name_;
    std::string part_;
    std::string firstBadPart_;
    long long badValues_ = 0;
};
