// Every picture the code names under ":/images/" is in the resource bundle and loads, and every
// picture of the bundle is a real drawing (not blank). The names are collected from the source
// tree when the test runs, so a new reference is checked without editing this file.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

const QString kSourceDir = QStringLiteral(ZEVRIN_SOURCE_DIR);

// Folders of application code: there a bare "name.png" literal in a file that also builds
// ":/images/" paths (like the hover table) is a resource name too.
const QStringList kLibraryDirs = {"app", "mainwindow", "capture", "display", "recording",
                                  "gallery", "settings", "analytics"};

bool skippedDir(const QString& relative)
{
    const QString first = relative.section(QLatin1Char('/'), 0, 0);
    return first.startsWith(QLatin1String("build")) || first.startsWith(QLatin1Char('.'));
}

// name -> files that use it
QMap<QString, QStringList> referencedImages()
{
    static const QRegularExpression full(QStringLiteral(":/images/([A-Za-z0-9_.\\-]+\\.png)"));
    static const QRegularExpression bare(QStringLiteral("\"([A-Za-z0-9_\\-]+\\.png)\""));
    QMap<QString, QStringList> names;
    QDirIterator it(kSourceDir, {"*.cpp", "*.h", "*.hpp", "*.cc"}, QDir::Files, QDirIterator::Subdirectories);
    const QDir root(kSourceDir);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (skippedDir(relative))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        if (!text.contains(QLatin1String(":/images/")))
            continue;
        auto m = full.globalMatch(text);
        while (m.hasNext())
            names[m.next().captured(1)].append(relative);
        if (kLibraryDirs.contains(relative.section(QLatin1Char('/'), 0, 0))) {
            auto b = bare.globalMatch(text);
            while (b.hasNext()) {
                const QString name = b.next().captured(1);
                if (!names[name].contains(relative))
                    names[name].append(relative);
            }
        }
    }
    return names;
}

} // namespace

class TestImages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(images); }
    void referencedImagesLoad_data();
    void referencedImagesLoad();
    void bundleImagesAreDrawn_data();
    void bundleImagesAreDrawn();
    void bundleMatchesImagesFolder();
};

void TestImages::referencedImagesLoad_data()
{
    QTest::addColumn<QString>("usedIn");
    const QMap<QString, QStringList> names = referencedImages();
    // The layout alone names several dozen pictures: far fewer means the scan went wrong.
    QVERIFY2(names.size() >= 40, qPrintable(QStringLiteral("only %1 names found under %2").arg(names.size()).arg(kSourceDir)));
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.value().join(QStringLiteral(", "));
}

void TestImages::referencedImagesLoad()
{
    QFETCH(QString, usedIn);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QImage image(QStringLiteral(":/images/") + name);
    QVERIFY2(!image.isNull(), qPrintable(name + QStringLiteral(" (used in ") + usedIn + QStringLiteral(") does not load")));
}

void TestImages::bundleImagesAreDrawn_data()
{
    QTest::addColumn<QString>("path");
    const QStringList entries = QDir(QStringLiteral(":/images")).entryList(QDir::Files, QDir::Name);
    QVERIFY(!entries.isEmpty());
    for (const QString& e : entries)
        QTest::newRow(qPrintable(e)) << QStringLiteral(":/images/") + e;
}

void TestImages::bundleImagesAreDrawn()
{
    QFETCH(QString, path);
    QImage image(path);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 15 && image.height() >= 20);
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Never blank: some pixel is visible, and the picture is not one flat colour.
    QSet<QRgb> colours;
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 16) {
                ++visible;
                colours.insert(line[x]);
            }
        }
    }
    QVERIFY2(visible > 0, "fully transparent");
    QVERIFY2(colours.size() > 1, "a single flat colour");
}

void TestImages::bundleMatchesImagesFolder()
{
    // Every drawn file is listed in the bundle and every listed file exists on disk.
    const QStringList onDisk = QDir(kSourceDir + QStringLiteral("/images")).entryList({"*.png"}, QDir::Files, QDir::Name);
    const QStringList inBundle = QDir(QStringLiteral(":/images")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(inBundle, onDisk);
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
