// The libFuzzer entry points of one harness, chosen at build time by ZEVRIN_FUZZ_TARGET.
// libFuzzer's own thread; the harness needs a QCoreApplication for Qt's image plugins.
#include "fuzz/FuzzTargets.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace {
const fuzz::Target* g_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt keeps a reference to its argument count; libFuzzer's own arguments stay untouched.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz")), nullptr};
    new QCoreApplication(qtArgc, qtArgv);
    fuzz::setUp(true);
    g_target = fuzz::findTarget(QStringLiteral(ZEVRIN_FUZZ_TARGET));
    if (!g_target) {
        std::fprintf(stderr, "no harness named %s\n", ZEVRIN_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString failure = g_target->run(data, size);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", g_target->name, qPrintable(failure));
        std::abort();
    }
    return 0;
}
