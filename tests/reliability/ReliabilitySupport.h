// Shared pieces of the reliability tests: running the recorder process, a private data folder
// per test, reading an MP4's top-level boxes, resource counts of this process. Test thread.
#pragma once

#include "recording/RecordingTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace rel {

constexpr const char* kAppName = "zevrin-reliability";

inline QString childPath() { return QCoreApplication::applicationDirPath() + "/record_child"; }

// Starts the recorder with its output base; the caller owns the process.
inline QProcess* startChild(const QStringList& args, const QString& program = childPath(),
                            const QStringList& prefix = {})
{
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(program, prefix + args);
    return p;
}

// Waits until the process printed a line starting with word; the line, or empty on timeout.
inline QString waitForLine(QProcess* p, const QString& word, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QByteArray seen;
    while (t.elapsed() < timeoutMs) {
        if (!p->waitForReadyRead(100) && p->state() == QProcess::NotRunning && !p->canReadLine())
            break;
        while (p->canReadLine()) {
            const QString line = QString::fromUtf8(p->readLine()).trimmed();
            if (line.startsWith(word))
                return line;
        }
    }
    return {};
}

struct Box {
    QByteArray type;
    qint64 offset;
    qint64 size;
};

// The boxes at one level of an MP4, from..to.
inline QList<Box> boxesOf(const QByteArray& data, qint64 from, qint64 to)
{
    QList<Box> out;
    qint64 pos = from;
    while (pos + 8 <= to) {
        const auto* b = reinterpret_cast<const uchar*>(data.constData() + pos);
        qint64 size = qFromBigEndian<quint32>(b);
        qint64 header = 8;
        if (size == 1 && pos + 16 <= to) {
            size = qint64(qFromBigEndian<quint64>(b + 8));
            header = 16;
        } else if (size == 0) {
            size = to - pos;
        }
        if (size < header || pos + size > to)
            break;
        out.push_back({data.mid(pos + 4, 4), pos, size});
        pos += size;
    }
    return out;
}

inline const Box* findBox(const QList<Box>& boxes, const char* type)
{
    for (const Box& b : boxes)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Top-level box types, and the number of samples the first track's index lists (0 when the
// moov carries no sample index, as in a fragmented file).
inline void mp4Layout(const QString& path, QList<QByteArray>* topTypes, quint32* firstTrackSamples,
                      bool* hasMvex)
{
    QFile f(path);
    QByteArray data;
    if (f.open(QIODevice::ReadOnly))
        data = f.readAll();
    const QList<Box> top = boxesOf(data, 0, data.size());
    for (const Box& b : top)
        topTypes->push_back(b.type);
    *firstTrackSamples = 0;
    *hasMvex = false;
    const Box* moov = findBox(top, "moov");
    if (!moov)
        return;
    const QList<Box> inMoov = boxesOf(data, moov->offset + 8, moov->offset + moov->size);
    *hasMvex = findBox(inMoov, "mvex") != nullptr;
    const Box* found = findBox(inMoov, "trak");
    if (!found)
        return;
    Box box = *found;
    const char* path4[] = {"mdia", "minf", "stbl", "stsz"};
    for (const char* type : path4) {
        const QList<Box> inner = boxesOf(data, box.offset + 8, box.offset + box.size);
        found = findBox(inner, type);
        if (!found)
            return;
        box = *found;
    }
    if (box.size >= 20)
        *firstTrackSamples = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData() + box.offset + 16));
}

// Seconds of decoded picture and sound in a probed file.
// The picture track's length by its timestamps: pictures the capture dropped on a busy
// machine leave gaps, not a shorter file.
inline double videoSeconds(const rt::Probe& pr)
{
    int64_t end = 0;
    int stream = -1;
    for (size_t i = 0; i < pr.types.size(); ++i)
        if (pr.types[i] == AVMEDIA_TYPE_VIDEO)
            stream = int(i);
    if (stream < 0)
        return 0.0;
    for (const rt::PacketInfo& p : rt::packetsOf(pr, stream))
        end = std::max(end, p.pts + std::max<int64_t>(p.duration, 0));
    return double(end) * av_q2d(pr.timeBases[size_t(stream)]);
}
inline double audioSeconds(const rt::Probe& pr)
{
    // AAC frames of 1024 samples.
    return pr.sampleRate > 0 ? double(pr.audioFramesDecoded) * 1024.0 / pr.sampleRate : 0.0;
}

inline int threadCount() { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

inline long rssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace rel
