// Writes the generated seeds of one harness into a folder, for a fuzzer's starting corpus:
//   zevrin-fuzz-seeds <target> <folder>
#include "fuzz/FuzzTargets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

// Exits with 2 for wrong arguments or an unknown target, 1 when the folder or a file cannot be
// written, and 0 otherwise, even if the target has no generated seeds.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || !fuzz::findTarget(args.at(1))) {
        std::fprintf(stderr, "usage: %s <%s> <folder>\n", argv[0],
                     qPrintable(fuzz::targetNames().join(QLatin1Char('|'))));
        return 2;
    }
    fuzz::setUp(true);
    QDir folder(args.at(2));
    // Creates the folder itself with any missing parents, and succeeds if it already exists.
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    int n = 0;
    for (const QByteArray& seed : fuzz::generatedSeeds(args.at(1))) {
        // Zero-padded to two digits: generated-00, generated-01; existing files of those names are
        // overwritten.
        QFile file(folder.filePath(QStringLiteral("generated-%1").arg(n++, 2, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(seed) != seed.size())
            return 1;
    }
    std::printf("%s: %d generated seeds in %s\n", qPrintable(args.at(1)), n, qPrintable(folder.path()));
    return 0;
}
