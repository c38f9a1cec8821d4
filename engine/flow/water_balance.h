#pragma once
// The water balance of a water-flow run with a time step: the change of the
// water a reach holds against the time integral of the face fluxes into and
// out of it. The reach is block 1 between its inflow and outflow column lines
// (the whole block when no discharge group has faces), so that the fluxes are
// those of the flow itself, not the rules of the groups. A run that keeps its
// water closes it; a surface that moves by anything but the water the
// columns gain opens it.

// A flow whose inflow stayed constant over the last quarter of its run has
// settled when every line of the reach carried that inflow within this share.
inline constexpr double SettledShare = 0.01;

// Figures of the balance of one run (m3 and s).
struct WaterBalance {
    bool measured = false;  // a run with a time step made at least one step on a grid it can weigh
    int steps = 0;
    double seconds = 0;      // the time the booked steps cover
    double startVolume = 0;  // the water the grid held when the run started
    double endVolume = 0;    // the water it holds now
    double entered = 0;      // time integral of the water entering the reach through its faces
    double left = 0;         // time integral of the water leaving it
    // Whether the flow settled, weighed over the last quarter of the run
    // when its inflow stayed constant there (settleWeighed): that inflow,
    // and the least and largest discharge that a line of the reach or its
    // outlet carried in any step of that window (m3/s, s).
    bool settleWeighed = false;
    double settleWindow = 0, settleInflow = 0, settleLow = 0, settleHigh = 0;
    bool settled() const {
        return !settleWeighed || (settleHigh - settleInflow <= SettledShare * settleInflow &&
                                  settleInflow - settleLow <= SettledShare * settleInflow);
    }
    // The largest sawtooth of the surface along a grid line of the reach: a
    // point that stands more than SurfaceSawtoothLimit off the mean of its
    // two neighbours on the line, while each of them stands off theirs the
    // other way (m, signed; 0 for none), and where it stands. Weighed for
    // the column step, whose points only keep each column's mean level.
    double sawtooth = 0, sawtoothX = 0, sawtoothY = 0;
    // The inflow column line ahead of the reach, where the inflow groups lie:
    // the water the run was given there (the groups' discharges, time
    // integral) and the water that column line holds at the start and the
    // end (inletWeighed where the reach starts behind such groups).
    bool inletWeighed = false;
    double given = 0, inletStart = 0, inletEnd = 0;
    // What crossed from that line into the reach (time integral, m3).
    double passedOn = 0;
    // The balance weighed after every step, on the sums booked by then: a
    // flow that loses water on the way and finds it again by the end has not
    // kept it. The largest water made (above 0) or lost at any step, of the
    // reach and of the inflow column line, and the run's clock then (m3, s).
    double worstDefect = 0, worstTime = 0, worstInletDefect = 0, worstInletTime = 0;
    // Set by takeWaterBalance: the balance that went beyond its limit at some
    // step (the limit of the end: 1 % of the water the whole run passed, at
    // least of a tenth of the water held, as the sweep judge weighs a run's
    // outputs), 1 for the reach, 2 for the inflow column line, else 0; when,
    // by how much, and what it was weighed against (s, m3).
    int early = 0;
    double earlyTime = 0, earlyDefect = 0, earlyReference = 0;
    // The column step's first step reads every column's level from the
    // pressure above one datum for all columns (a start surface the pressure
    // does not carry is water out of balance that the step moves): what that
    // moved into (above 0) or out of the inflow column line in the first
    // step, from which its balance is weighed (m3).
    double inletDatumShift = 0;
    // The volume change less what the faces brought in net: water the run
    // made (above 0) or lost (below 0).
    double defect() const { return endVolume - startVolume - (entered - left); }
    // The same for the inflow column line: its water change less what it was
    // given and did not pass on into the reach.
    double inletDefect() const { return inletWeighed ? inletEnd - inletStart - (given - passedOn) : 0.0; }
    // What the defect is weighed against: the water that passed, and at least
    // a tenth of the water held (a basin through which nothing passes keeps
    // its water within a thousandth).
    double reference() const;
};

// On the example channel the column step leaves every grid point within
// 0.5 mm of the mean of its neighbours along a line; a sawtooth beyond this
// (m) is one the computation made.
inline constexpr double SurfaceSawtoothLimit = 0.01;

// A water balance that differs from the volume that passed by more than this
// share (of `reference()`) does not close: the end gate stops the run.
inline constexpr double MaxWaterBalanceError = 0.01;

// The water the reach holds (m3): the volumes of its cells. Below 0 when the
// grid cannot be weighed so (no cells, blocks of water beside block 1, faces
// joined across blocks, a discharge group beside the reach's ends).
double heldWater();
// The same, with `pendingColumnChanges` the level changes the column step
// holds for the columns until it next moves the grid.
double heldWater(bool pendingColumnChanges);

// Starts the balance of a water-flow run with a time step (not a sediment
// run's steps): the water held now.
void startWaterBalance();

// Books one time step of `dt` seconds: the face fluxes into and out of the
// reach at the end of the step. Called before the surface moves the grid.
void bookWaterBalanceStep(double dt);

// Weighs the balance on the sums booked so far against the water the reach
// (and its inflow column line) holds now, and keeps the first step after
// which it does not close. Called once a step is done, its levels moved;
// `clock` is the run's time (s), for the message.
void weighWaterBalanceStep(double clock);

// The water the reach's face fluxes brought in net over the last booked step
// (m3); NaN when no step of a weighable reach was booked.
double lastBookedStepNetWater();

// Raises (or lowers) the levels of the reach's inner grid points, those whose
// every column lies in the reach, by one height so that the reach holds
// `target` m3; dry points stay. False when the reach cannot be weighed or has
// no such point. The caller regenerates the grid.
bool shiftReachLevelsToHold(double target);

// The water of the inflow column line ahead of the reach (m3), -1 where the
// reach has none (see WaterBalance::inletWeighed).
double inflowColumnWater();

// What the inflow column line was given less what it passed into the reach
// over the last booked step (m3); NaN where there is no such line or step.
double lastBookedStepInflowColumnWater();

// Raises (or lowers) both point lines of the inflow column line by one
// height so that it holds `target` m3; dry points stay. False where the
// reach has no inflow column line. Moves the reach's first column too: shift
// the reach after it. The caller regenerates the grid.
bool shiftInflowColumnToHold(double target);

// Whether the reach is a closed basin: block 1 weighed whole, with no
// discharge group (no water enters or leaves by a boundary).
bool reachIsClosedBasin();

// The water the reach should hold by the balance booked so far (m3): what it
// held at the start and what its faces brought in net; NaN before a start.
double bookedReachWater();

// The balance of the run so far, with the water held now; a second call
// without a new start says measured = false.
WaterBalance takeWaterBalance();

// Forgets a balance that was started (engine reset).
void forgetWaterBalance();
