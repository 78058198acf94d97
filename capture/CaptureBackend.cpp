/*
 * Keeps the process-wide back end behind an atomic pointer, creating the platform's own on first
 * use, and builds an input's stream list.
 */
#include "capture/CaptureBackend.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::atomic<CaptureBackend*> g_backend{nullptr};
std::mutex g_installLock;
// Replaced back ends stay alive (a listing or an open may still be using one) and reachable.
std::vector<CaptureBackend*>* g_retired = new std::vector<CaptureBackend*>;
}

void CaptureBackend::install(CaptureBackend* backend)
{
    std::lock_guard<std::mutex> lock(g_installLock);
    if (CaptureBackend* previous = g_backend.load())
        g_retired->push_back(previous);
    g_backend.store(backend);
}

CaptureBackend* CaptureBackend::instance()
{
    CaptureBackend* backend = g_backend.load();
    if (backend)
        return backend;
    std::lock_guard<std::mutex> lock(g_installLock);
    // Checked again under the lock: another thread may have installed or created a back end since
    // the unlocked load, and storing blindly would replace it.
    if (!g_backend.load())
        g_backend.store(createPlatformCaptureBackend());
    return g_backend.load();
}

int CaptureInput::addStream(const AVCodecParameters* parameters, AVRational timeBase)
{
    CaptureStream stream;
    stream.parameters.reset(avcodec_parameters_alloc());
    if (!stream.parameters || avcodec_parameters_copy(stream.parameters.get(), parameters) < 0)
        return AVERROR(ENOMEM);
    stream.timeBase = timeBase;
    m_streams.push_back(std::move(stream));
    // The new stream's index, 0 for the first, so the picture has to be added before the sound.
    return static_cast<int>(m_streams.size()) - 1;
}
