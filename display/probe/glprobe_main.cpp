// zevrin-glprobe: prints the OpenGL renderer (GL_RENDERER) of a context on an offscreen surface
// and exits 0, or exits 3 when no context can be made. Run by the window at its start.
#include "display/GlProbe.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QString renderer;
    if (glprobe::probeHere(renderer) != glprobe::Result::Renderer)
        return 3;
    std::printf("%s\n", renderer.toUtf8().constData());
    return 0;
}
