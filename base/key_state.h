// Keyboard polling (Escape stops loops, Shift changes a click) and the bell.
#pragma once

// 1 when Escape is down now or was pressed since the last query, else 0.
int IsEscPressed();
// Polls IsEscPressed without pause until it gives 0.
void WaitEscReleased();
// 1 while Shift is down, else 0.
int GetKeyDown();
// Writes the bell character and a line end to the standard output.
void Beep();
