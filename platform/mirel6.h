// The Mirel6 sample temperature controller's library, simulated: the
// library opens the controller on a COM port (or, with its simulation flag,
// without an instrument), writes the front-key lock and closes it again. The
// instrument itself is a stand-in that tests attach to one COM port; the
// library records what it was asked.
#pragma once
#include <string>
#include <vector>

namespace vorlan::platform {

using Mirel6Handle = int;
inline constexpr Mirel6Handle kMirel6InvalidHandle = -1;

// Opens the controller on COM `port`. With `simulated` it always answers;
// otherwise only an instrument attached to that port does. Returns a valid
// handle or kMirel6InvalidHandle.
Mirel6Handle Mirel6_OpenMirel6(int port, bool simulated);
// Writes the front-key lock value; 0 on success, non-zero without a
// controller behind the handle.
int Mirel6_KeyLockWrite(Mirel6Handle handle, int value);
// Closes the library's connection (harmless when none is open).
void Mirel6_CloseMirel6();
// True while a connection is open.
bool Mirel6_IsOpen();

// The simulated instrument: attached to COM `port` (0: none).
void Mirel6SimAttach(int port);
// The last front-key lock value written (-1 before any).
int Mirel6SimKeyLock();
// "open N sim|port", "keylock V", "close" in call order.
std::vector<std::string> Mirel6SimJournal();
// Detaches the instrument, closes the connection and clears the journal.
void Mirel6SimReset();

}  // namespace vorlan::platform
