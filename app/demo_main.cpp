// The demo: the application with the simulated dongle in place of real capture devices; on
// Windows SDL2main calls it with UTF-8 arguments, as it calls the application's.
#include "app/Startup.h"
#include "capture/sim/SimulatedDongle.h"

#include <SDL.h>

int main(int argc, char* argv[])
{
    sim::install();
    sim::installDemoSignals();
    return startup::runApplication(argc, argv);
}
