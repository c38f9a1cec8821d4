#pragma once
// Result-file writers used by the run sequence.

int writeOutputFiles();   // the output dispatcher
int writeKoosurfMpi();
int writeBedroughNew();
int writeWeirStl();
