// Windows has no SIGUSR1 or SIGUSR2: the demo's stall and unplug are not offered there.
#include "capture/sim/SimulatedDongle.h"

void sim::installDemoSignals() {}
