#pragma once
// Case and restart files read and written by the run sequence.

// Reads "timei" when the case is transient. 0 on success or when there is no
// file; a positive code after writing its own status text otherwise.
int readTimei();
// Reads the grid file "unstruc"; a negative code on failure.
int ReadUnstructure();
int writeUnstruc();
int readAlldata();
int writeAlldata();
int writeCompres();
int writeCon2res();
int readConcRestart();
int readres();
