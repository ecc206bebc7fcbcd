// The wait cursor of both libraries, shown while files load and save and
// while long operations run. It calls no host slot: the cursor is the
// system's.
#pragma once
#include "base/types.h"

// Non-zero switches on: the first switch-on shows the wait cursor and keeps
// the cursor it replaced; each switch-off undoes one switch-on, and the last
// restores the kept cursor. More switch-offs than switch-ons are an internal
// error naming the count; the count keeps its negative value.
void ap_SetHourGlass(i16 on);
