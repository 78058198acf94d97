// Real media files for the gallery tests: JPGs drawn with QImage and short MP4 clips encoded
// with FFmpeg here (MPEG-4 part 2 in MP4), each frame a solid colour so a test can tell which
// frame it got back. Any thread.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace fixtures {

// A JPG of the given size filled with one colour; false when it could not be written.
bool writeJpg(const QString& path, int width, int height, const QColor& color);
// An MP4 with one frame per colour at 25 fps; false on any failure.
bool writeVideo(const QString& path, int width, int height, const QList<QColor>& frames);
// An MP4 of the given pictures (all of one size) at 25 fps; false on any failure.
bool writeVideo(const QString& path, const QList<QImage>& frames);
// A detailed picture (no two neighbouring pixels alike), different for each seed.
QImage pattern(int width, int height, int seed);
bool writeBytes(const QString& path, const QByteArray& bytes);
// A copy of a valid JPG whose frame header declares width x height.
QByteArray jpgDeclaring(const QByteArray& jpg, int width, int height);
// True when the two colours differ by at most `tolerance` in each channel.
bool near(QRgb a, const QColor& b, int tolerance = 40);

} // namespace fixtures
