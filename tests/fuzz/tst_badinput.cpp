// Bad input replayed in the normal suite: every committed seed and regression input of the
// harnesses named in ZEVRIN_BADINPUT_TARGETS, the seeds made by code, and a fixed set of damaged
// copies of each, through the same checks the fuzzers apply. Main thread.
#include "fuzz/FuzzTargets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

namespace {

QStringList groupTargets()
{
    return QString::fromLatin1(ZEVRIN_BADINPUT_TARGETS).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Committed inputs of a target under <fuzz dir>/<kind>/<target>/, by file name.
QList<QPair<QString, QByteArray>> committedInputs(const QString& kind, const QString& target)
{
    QList<QPair<QString, QByteArray>> inputs;
    QDir dir(QStringLiteral(ZEVRIN_FUZZ_DIR "/") + kind + QLatin1Char('/') + target);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            inputs.append(qMakePair(kind + QLatin1Char('/') + name, file.readAll()));
    }
    return inputs;
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fuzz::setUp(true); }

    void replay_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("input");
        constexpr int kMutantsPerSeed = 12;
        for (const QString& target : groupTargets()) {
            QVERIFY2(fuzz::findTarget(target), qPrintable(target));
            QList<QPair<QString, QByteArray>> inputs = committedInputs(QStringLiteral("seeds"), target);
            const QList<QByteArray> generated = fuzz::generatedSeeds(target);
            for (int i = 0; i < generated.size(); ++i)
                inputs.append(qMakePair(QStringLiteral("generated-%1").arg(i), generated.at(i)));
            // Regressions are replayed as they are; seeds also as damaged copies.
            const int seedCount = inputs.size();
            inputs += committedInputs(QStringLiteral("regressions"), target);
            QVERIFY2(seedCount > 0, qPrintable(QStringLiteral("no seeds for ") + target));
            for (int i = 0; i < inputs.size(); ++i) {
                const QString name = target + QLatin1Char('/') + inputs.at(i).first;
                QTest::newRow(qPrintable(name)) << target << inputs.at(i).second;
                if (i >= seedCount)
                    continue;
                const QList<QByteArray> damaged = fuzz::mutants(inputs.at(i).second, kMutantsPerSeed, quint32(i + 1));
                for (int k = 0; k < damaged.size(); ++k)
                    QTest::newRow(qPrintable(name + QStringLiteral("~%1").arg(k))) << target << damaged.at(k);
            }
        }
    }

    void replay()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, input);
        const QString failure = fuzz::findTarget(target)->run(
            reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
