// Which OpenGL renderer this machine's Qt would draw with, for the live view's choice. The
// probe runs in a short-lived child process (zevrin-glprobe) where one is installed, so that
// a window that then draws without OpenGL never maps the driver (Mesa's llvmpipe is about
// 50 MB of code); in the process itself otherwise. Main thread; no state.
#pragma once

#include <QString>

namespace glprobe {

enum class Result {
    Renderer,  // renderer holds GL_RENDERER
    NoContext, // no OpenGL context could be made (or the probe crashed or hung)
};

// In a child process when the probe program is found beside the executable (or in
// ../libexec/zevrin/), in this process otherwise. Needs the application object.
Result probe(QString& renderer);
// In a child process only, before the application object exists: the probe program beside
// `program` (the executable's path as started). false: the probe program is not installed.
bool probeInChild(const QString& program, Result& result, QString& renderer);
// Here, in this process: a context on an offscreen surface.
Result probeHere(QString& renderer);
// The probe program's path beside the executable in `dir`, or empty when it is not installed.
QString programPath(const QString& dir);

} // namespace glprobe
