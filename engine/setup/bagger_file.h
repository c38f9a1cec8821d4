#pragma once

// Reads the case file "bagger" into the operation tables (BaggerCount, the
// time windows, areas, targets, fractions and thicknesses) and starts
// "bag_res" with its header and the count of records read. Only reads: the
// operations are applied by the bed change (dredgeAndFeed). A file that
// cannot be opened or a bad record ends the process ("zidido" says why).
void readBaggerOperations();
