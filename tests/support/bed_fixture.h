#pragma once
// A small set of bed columns with layer stacks, and the cells above them, for
// the tests of the bed layers and the grain-fraction updates. The fixture owns
// the storage and points the engine's arrays at it; the parameters that the
// bed routines read are set to plain values the tests may change.
#include <vector>

class BedFixture {
public:
    // Bed columns 1..bedCells, sizes 1..sizes, a stack of at most `layers`
    // layers (F 134); bed column b lies under cell b, whose bottom face is b.
    BedFixture(int bedCells, int sizes, int layers);
    BedFixture(const BedFixture&) = delete;
    BedFixture& operator=(const BedFixture&) = delete;

    // Sets the stack of b from the bottom up: thickness, fractions of sizes
    // 1..n and solid fraction of each layer.
    struct Layer {
        double thickness;
        std::vector<double> fractions;
        double solid;
    };
    void setStack(int b, const std::vector<Layer>& layers) const;

    // Solid volume per unit area of size s in the stack of b.
    static double solidVolume(int b, int s);
    // Total thickness of the stack of b.
    static double stackThickness(int b);

    int bedCells, sizes, layers;

private:
    struct Table {
        std::vector<std::vector<double>> rows;
        std::vector<double*> pointers;
        double** make(int count, int length);
    };
    std::vector<std::vector<double>> layerRows_;
    std::vector<std::vector<double*>> layerPointers_;
    std::vector<double**> layerTable_;
    Table solid_, change_, left_, conc_, catOfSize_, source_, ap_, upflux_;
    std::vector<double> bedmove_, area_, can_, cas_, caw_, cae_, cat_, faceZ_;
    std::vector<int> top_, cell_, kooi_, kooj_, erosionLayer_, north_, south_, west_, east_, above_, bottomFace_;
};
