// The demo: the application with the simulated dongle in place of real capture devices.
#include "app/Startup.h"
#include "capture/sim/SimulatedDongle.h"

int main(int argc, char* argv[])
{
    sim::install();
    sim::installDemoSignals();
    return startup::runApplication(argc, argv);
}
