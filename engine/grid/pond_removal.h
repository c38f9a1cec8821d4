#pragma once

// Pond removal for the grid generators (F 394): markWetFaces flags the sides
// between grid columns that are wet on either side (F 394 above 1000);
// removePonds takes the cells out of wet columns that no wet path joins to a
// discharge group.
void markWetFaces();
void removePonds();
