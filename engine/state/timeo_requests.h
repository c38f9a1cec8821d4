#pragma once
// The monitoring output requests of the time series file "timei" (its O data
// sets): from its time on, a request names the items that the monitoring
// writer appends to "timeo". `TimeoCount` (run_state.h) says how many records
// are in use; they come in the file's order, their times not falling.

constexpr int MaxTimeoRequests = 20;
constexpr int MaxTimeoItems = 25;

struct TimeoRequest {
    double time;                   // seconds from which the request applies
    int count;                     // items in use, 0..MaxTimeoItems
    char letter[MaxTimeoItems];    // item codes
    int value[MaxTimeoItems];      // first integer of each item
    int valueCopy[MaxTimeoItems];  // 'h', 'z': a copy of value (the grid reader keeps the column here)
    int second[MaxTimeoItems];     // 'h', 'z': the second integer
    int index[MaxTimeoItems];      // 'c': sediment size 0..nsed; 'q': component 0..F 50 - 1; else 0
};

extern TimeoRequest TimeoRequests[MaxTimeoRequests];

// One record back to its empty form: numbers 0, letters blanks.
void clearTimeoRequest(TimeoRequest& request);

// No requests: `TimeoCount` 0 and every record empty.
void clearTimeoRequests();
