/*
 * Defines eight F parameters; those without an initialiser start at zero.
 */
#include "engine/state/control_f_used_by_g.h"

int F50;
int MaxCeller = 50000;
int F134 = 2;
int F250;
int F260;
int F308;
int F385;
int F404;
