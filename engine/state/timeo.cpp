/*
 * Stores the output requests and empties them, zeroing each record before blanking its letters.
 */
#include "engine/state/timeo.h"

#include <algorithm>
#include <iterator>

TimeoRequest TimeoRequests[TimeoRequestCapacity];

void clearTimeoRequests() {
    TimeoCount = 0;
    for (TimeoRequest& r : TimeoRequests) {
        r = TimeoRequest{};
        std::fill(std::begin(r.letter), std::end(r.letter), ' ');
    }
}
