/*
 * Gets the GL_RENDERER text by one of two routes: a helper program run as a child, whose trimmed
 * standard output is the answer, or a throwaway context in this process. probe takes the second
 * route only when no helper is found; a helper that fails counts as no context and is not retried
 * here. probeInChild has no second route and tells its caller so by returning false.
 */
#include "display/GlProbe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QStandardPaths>

namespace glprobe {

namespace {
constexpr int kChildLimitMs = 5000;
const char* const kProgram = "zevrin-glprobe";
}

QString programPath(const QString& dir)
{
    for (const QString& candidate : {dir + QLatin1Char('/') + QLatin1String(kProgram),
                                     dir + QLatin1String("/../libexec/zevrin/") + QLatin1String(kProgram)}) {
        const QFileInfo info(candidate);
        // A plain file without execute permission is passed over and the next place is tried. The
        // canonical path drops the "..": from /opt/app/bin the second candidate becomes
        // /opt/app/libexec/zevrin/zevrin-glprobe.
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return QString();
}

Result probeHere(QString& renderer)
{
    QOpenGLContext context;
    if (!context.create())
        return Result::NoContext;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, so that makeCurrent finds the two
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return Result::NoContext;
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // glGetString may return null; the result is then an empty name, still with Result::Renderer.
    renderer = QString::fromLatin1(text ? text : "");
    context.doneCurrent();
    return Result::Renderer;
}

namespace {

Result runChild(const QString& program, QString& renderer)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, QStringList());
    // A driver that hangs or crashes making a context is no driver to draw with.
    if (!child.waitForFinished(kChildLimitMs)) {
        child.kill();
        child.waitForFinished(1000);
        return Result::NoContext;
    }
    // The exit code means something only after a normal exit, so the exit status is tested first.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return Result::NoContext;
    renderer = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    return Result::Renderer;
}

} // namespace

Result probe(QString& renderer)
{
    const QString program = programPath(QCoreApplication::applicationDirPath());
    return program.isEmpty() ? probeHere(renderer) : runChild(program, renderer);
}

bool probeInChild(const QString& started, Result& result, QString& renderer)
{
    QString executable = started;
    // A name without a slash was found through PATH by whoever started it, so the same search
    // recovers its directory.
    if (!executable.contains(QLatin1Char('/')))
        executable = QStandardPaths::findExecutable(started);
    if (executable.isEmpty())
        return false;
    const QString program = programPath(QFileInfo(executable).absolutePath());
    if (program.isEmpty())
        return false;
    result = runChild(program, renderer);
    return true;
}

} // namespace glprobe
