// The application's entry point; on Windows SDL2main calls it with UTF-8 arguments.
#include "app/Startup.h"

#include <SDL.h>

int main(int argc, char* argv[])
{
    return startup::runApplication(argc, argv);
}
