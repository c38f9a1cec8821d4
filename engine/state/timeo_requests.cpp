/*
 * Keeps the request records and empties them; the blanks must follow the assignment, which zeroes
 * the letters.
 */
#include "engine/state/timeo_requests.h"

#include "engine/state/run_state.h"

TimeoRequest TimeoRequests[MaxTimeoRequests];

void clearTimeoRequest(TimeoRequest& request) {
    request = TimeoRequest{};
    for (char& c : request.letter) c = ' ';
}

void clearTimeoRequests() {
    TimeoCount = 0;
    for (TimeoRequest& r : TimeoRequests) clearTimeoRequest(r);
}
