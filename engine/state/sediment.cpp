/*
 * Defines the storage for concentrations, slides, soil stresses and bagger operations. The slide
 * tables are fixed arrays of one common length, while the concentration and stress arrays are
 * pointers that stay null until they are allocated. The reset clears the slide tables together
 * with the soil moduli and leaves the pointers and the bagger tables alone.
 */
#include "engine/state/sediment.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

double** Cconc;
double** Cconc_old;
double** Ccomp;
double** Ccomp_old;
int SlideLabel[SlideTableSize];
double SlideSf[SlideTableSize];
int SlideColumns[SlideTableSize];
double SlideHeight[SlideTableSize];
double SlideLength[SlideTableSize];
double SlideDepthRatio[SlideTableSize];
int SlideCentre[SlideTableSize];
double SlideCentreLevel[SlideTableSize];
double SlidePlaneA[SlideTableSize];
double SlidePlaneB[SlideTableSize];
double SlidePlaneC[SlideTableSize];
double SlidePlaneD[SlideTableSize];
double SlideAxisLength2[SlideTableSize];
double SlideExcess[SlideTableSize];
double SlideSourceFactor[SlideTableSize];
double SlideCohesion[SlideTableSize];
double SlideFriction[SlideTableSize];
double SlideGravityX[SlideTableSize];
double SlideGravityY[SlideTableSize];
double SlideGroundwX[SlideTableSize];
double SlideGroundwY[SlideTableSize];
double SlideThickness[SlideTableSize];
double SlideWetThickness[SlideTableSize];
double SlideDryThickness[SlideTableSize];
int SlideLocationReady = 0;
double SoilStiffness = 0.0;
double SoilShearModulus = 0.0;
double SoilLame = 0.0;

void resetSlideTable() {
    // sizeof gives the full table here because these are true arrays, not pointers; all-zero bytes
    // read as 0 for int and as 0.0 for double.
    std::memset(SlideLabel, 0, sizeof SlideLabel);
    std::memset(SlideSf, 0, sizeof SlideSf);
    std::memset(SlideColumns, 0, sizeof SlideColumns);
    std::memset(SlideCentre, 0, sizeof SlideCentre);
    // In this list the arrays become plain pointers, so the length is passed explicitly. A new
    // double table of this size must be added here, or it keeps its values through a reset.
    for (double* a : {SlideHeight, SlideLength, SlideDepthRatio, SlideCentreLevel, SlidePlaneA, SlidePlaneB, SlidePlaneC,
                      SlidePlaneD, SlideAxisLength2, SlideExcess, SlideSourceFactor, SlideCohesion, SlideFriction,
                      SlideGravityX, SlideGravityY, SlideGroundwX, SlideGroundwY, SlideThickness, SlideWetThickness,
                      SlideDryThickness})
        std::fill(a, a + SlideTableSize, 0.0);
    SlideLocationReady = 0;
    SoilStiffness = SoilShearModulus = SoilLame = 0.0;
}
int* CslideState;
double* CslideRatio;
double** Cstress;
double* F248Table1;
double* F248Table2;
double* F248Table3;
double** InspaceB;
double*** BaggerTarget;
double* BaggerThickness;
double** BaggerFractions;
double BaggerStart[BaggerOperationSlots];
double BaggerEnd[BaggerOperationSlots];
double BaggerLevel[BaggerOperationSlots];
int BaggerKind[BaggerOperationSlots];
int BaggerAreaCount[BaggerOperationSlots];
// Indexed by operation first, then by area within it.
BaggerArea BaggerAreas[BaggerOperationSlots][BaggerAreaSlots];
