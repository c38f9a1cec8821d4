#pragma once
// The point connections between blocks that the grid editor makes: point A
// (iA, jA) of block blockA was moved onto point B (iB, jB) on the edge of
// block blockB. The grid generator joins the columns of connected blocks when
// any connection exists (NoConnections, grid.h). Records are numbered from 0;
// NoConnections of them are in use. The grid and restart files keep iA, iB,
// jA and jB.

struct BlockConnection {
    int iA;
    int iB;
    int jA;
    int jB;
    int blockA;
    int blockB;
};

constexpr int MaxConnections = 200;

extern BlockConnection BlockConnections[MaxConnections];

// Every record back to zero (the count is the run counters' business).
void clearBlockConnections();
