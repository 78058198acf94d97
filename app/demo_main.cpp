// The demo: the application with the simulated dongle in place of real capture devices.
#include "app/Startup.h"

int main(int argc, char* argv[])
{
    return startup::runApplication(argc, argv);
}
