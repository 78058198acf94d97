#include "capture/CaptureBackend.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<CaptureBackend*> g_backend{nullptr};
std::mutex g_installLock;
}

void CaptureBackend::install(CaptureBackend* backend)
{
    std::lock_guard<std::mutex> lock(g_installLock);
    g_backend.store(backend); // the previous one is left alive on purpose
}

CaptureBackend* CaptureBackend::instance()
{
    CaptureBackend* backend = g_backend.load();
    if (backend)
        return backend;
    std::lock_guard<std::mutex> lock(g_installLock);
    if (!g_backend.load())
        g_backend.store(createPlatformCaptureBackend());
    return g_backend.load();
}
