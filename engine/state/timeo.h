#pragma once
// The monitoring-output requests of the "timei" series (its O data sets): from
// which time each applies and the items it asks the "timeo" writer for.
#include "engine/state/run_state.h"  // TimeoCount: the requests in use

constexpr int TimeoRequestCapacity = 20;
constexpr int TimeoItemCapacity = 25;

struct TimeoRequest {
    double time;                        // seconds; the requests come in non-decreasing time
    int count;                          // items in use, at most TimeoItemCapacity
    char letter[TimeoItemCapacity];     // item codes
    int value[TimeoItemCapacity];       // first integer of each item
    int valueCopy[TimeoItemCapacity];   // items h and z: a copy of value
    int second[TimeoItemCapacity];      // items h and z: the second integer
    int index[TimeoItemCapacity];       // c: a sediment size, q: a component, else 0
};

extern TimeoRequest TimeoRequests[TimeoRequestCapacity];

// No request in use: TimeoCount 0, every record's numbers 0 and letters blank.
void clearTimeoRequests();
