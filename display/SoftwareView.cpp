/*
 * Paints the newest live picture, or a blend of two, without OpenGL. In plain mode setFrame queues
 * one paint for all the pictures waiting; in blend mode it fills three sets, and a timer slot
 * picks the step to show. Both routes end in paintEvent, where choose selects the pictures and
 * prepare converts them unless the held image already matches. The render index moves on as blend
 * steps are painted or skipped, and m_paintShowedNew links a paint to the latency sample taken
 * after its flush.
 */
#include "display/SoftwareView.h"

#include "capture/DoubledTimeline.h"
#include "capture/MediaSizes.h"
#include "display/ZevViewer.h"

#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace {
constexpr int kSlotMs = 16;
}

SoftwareView::SoftwareView(QWidget* parent)
    : QWidget(parent)
{
    // The whole widget is drawn on every paint: no background fill behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    m_slotTimer = new QTimer(this);
    m_slotTimer->setTimerType(Qt::PreciseTimer);
    m_slotTimer->setInterval(kSlotMs);
    connect(m_slotTimer, &QTimer::timeout, this, &SoftwareView::blendSlot);
}

SoftwareView::~SoftwareView() = default;

void SoftwareView::setFrame(PictureRef picture, bool blend)
{
    if (!picture || !picture->data)
        return;
    const bool full = media::isFullPicture(picture->width, picture->height);
    const bool hd = media::isHdPicture(picture->width, picture->height);
    // A rejected picture returns before any state changes, so the mode, the timer and the held
    // pictures stay as they were.
    if (!(full || (hd && !blend)))
        return;
    if (blend != m_blendMode) {
        // A mode change: nothing of the old mode's pictures is shown again.
        m_plain.reset();
        for (int i = 0; i < 3; ++i) {
            m_sets[i].reset();
            m_setNumbers[i] = 0;
        }
        m_imageFirst = nullptr;
        m_imageSecond = nullptr;
        m_imageKeep[0].reset();
        m_imageKeep[1].reset();
    }
    m_blendMode = blend;
    if (!blend) {
        m_plain = std::move(picture);
        // Queued behind the pictures already waiting: only the newest of them is painted.
        if (!m_paintQueued) {
            m_paintQueued = true;
            QMetaObject::invokeMethod(this, &SoftwareView::paintQueued, Qt::QueuedConnection);
        }
    } else {
        // The capture thread numbers pictures 1, 2, 3, ...: picture n goes to set n % 3.
        m_latestIndex = DoubledTimeline::stepOf(picture->number);
        // Three consecutive pictures stay available: 7, 8 and 9 fill sets 1, 2 and 0, then 10
        // replaces 7. The number kept beside each set is its step on the doubled timeline, not the
        // picture number, because chooseBlendSets searches by step.
        const int set = picture->number % 3;
        m_sets[set] = std::move(picture);
        m_setNumbers[set] = m_latestIndex;
    }
    updateSlotTimer();
}

void SoftwareView::setActive(bool active)
{
    m_active = active;
    updateSlotTimer();
}

void SoftwareView::updateSlotTimer()
{
    // A running timer is left alone: start() would restart its interval, so each arriving picture
    // would put off the next slot.
    const bool run = m_active && m_blendMode;
    if (!run)
        m_slotTimer->stop();
    else if (!m_slotTimer->isActive())
        m_slotTimer->start();
}

bool SoftwareView::slotTimerRunning() const
{
    return m_slotTimer->isActive();
}

void SoftwareView::resetCounters()
{
    m_renderIndex = 0;
    m_latestIndex = 0;
}

void SoftwareView::setAdjustments(float brightness, float contrast)
{
    if (brightness == m_brightness && contrast == m_contrast)
        return;
    m_brightness = brightness;
    m_contrast = contrast;
    update();
}

// Changes no state: the clamped step is returned in renderIndex and takes effect only when the
// caller passes it to advanceStep. That lets grabPicture ask for the current picture without
// moving the playback on.
SoftwareView::Choice SoftwareView::choose() const
{
    Choice c;
    c.renderIndex = m_renderIndex;
    if (!m_blendMode) {
        c.first = m_plain;
        if (m_plain) {
            c.newestNumber = m_plain->number;
            c.newestReadNs = m_plain->readInstantNs;
        }
        return c;
    }
    int numbers[3];
    for (int i = 0; i < 3; ++i)
        numbers[i] = m_sets[i] ? m_setNumbers[i] : -1;
    const ZevViewer::BlendChoice choice = ZevViewer::chooseBlendSets(m_renderIndex, m_latestIndex, numbers);
    c.renderIndex = choice.renderIndex;
    const PictureRef first = choice.firstSet >= 0 ? m_sets[choice.firstSet] : nullptr;
    const PictureRef second = choice.secondSet >= 0 ? m_sets[choice.secondSet] : nullptr;
    if (choice.ipm == 1) {
        // Both neighbours are needed; with one missing the step shows nothing new.
        if (!first || !second)
            return c;
        c.first = first;
        c.second = second;
    } else {
        c.first = first;
    }
    const Picture& newest = c.second ? *c.second : *c.first;
    if (c.first) {
        c.newestNumber = newest.number;
        c.newestReadNs = newest.readInstantNs;
    }
    return c;
}

bool SoftwareView::canShow() const
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return false;
    const QWidget* top = window();
    if (top->isMinimized())
        return false;
    const QWindow* handle = top->windowHandle();
    return handle && handle->isExposed();
}

bool SoftwareView::prepare(const Choice& choice, QSize paintSize)
{
    // With no picture chosen, or after a failed conversion, the last converted image stays on
    // screen instead of black.
    if (!choice.first)
        return !m_image.isNull();
    const bool same = m_imageFirst == choice.first.get() && m_imageSecond == choice.second.get()
        && m_imageBrightness == m_brightness && m_imageContrast == m_contrast
        && m_imagePaintSize == paintSize && !m_image.isNull();
    if (same)
        return true;
    if (!m_converter.convert(*choice.first, choice.second.get(), m_brightness, m_contrast, paintSize, m_image))
        return !m_image.isNull();
    m_imageFirst = choice.first.get();
    m_imageSecond = choice.second.get();
    // Holding the references keeps these pictures alive, so a newer picture cannot take over one
    // of their addresses and pass for a match in the pointer comparison above.
    m_imageKeep[0] = choice.first;
    m_imageKeep[1] = choice.second;
    m_imageBrightness = m_brightness;
    m_imageContrast = m_contrast;
    m_imagePaintSize = paintSize;
    return true;
}

void SoftwareView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Choice choice = choose();
    const qreal dpr = devicePixelRatioF();
    // Measured in device pixels: a 960x540 widget at a ratio of 1.5 is converted at 1440x810, and
    // drawImage maps that back onto the logical rect.
    const QSize paintSize(qMax(1, qRound(width() * dpr)), qMax(1, qRound(height() * dpr)));
    // Converted here only: a picture replaced before this paint never costs a conversion.
    if (!canShow() || !prepare(choice, paintSize)) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), m_image);
    ++m_paintCount;
    if (m_blendMode)
        advanceStep(choice.renderIndex);
    if (choice.first && choice.newestNumber != m_latency.lastShown()) {
        m_latency.paintShows(choice.newestNumber, choice.newestReadNs);
        // Whichever comes first, paintNow after its repaint() or the queued call below, clears
        // this flag, so one paint gives at most one latency sample.
        m_paintShowedNew = true;
        // A paint Qt asked for itself: its flush follows before the event loop's next event.
        QMetaObject::invokeMethod(this, [this] {
            if (m_paintShowedNew) {
                m_paintShowedNew = false;
                m_latency.paintReachedScreen(PaintLatency::nowNs());
            }
        }, Qt::QueuedConnection);
    }
}

void SoftwareView::paintNow()
{
    // repaint() paints and flushes the window's backing store before it returns.
    repaint();
    if (m_paintShowedNew) {
        m_paintShowedNew = false;
        m_latency.paintReachedScreen(PaintLatency::nowNs());
    }
}

void SoftwareView::paintQueued()
{
    // Cleared even when nothing can be shown; otherwise setFrame would never queue another paint.
    m_paintQueued = false;
    if (canShow())
        paintNow();
}

void SoftwareView::blendSlot()
{
    if (!m_active || !m_blendMode)
        return;
    const Choice choice = choose();
    // The paint size is left out of this comparison, since a resize brings its own paint event.
    const bool changes = choice.first
        && !(m_imageFirst == choice.first.get() && m_imageSecond == choice.second.get()
             && m_imageBrightness == m_brightness && m_imageContrast == m_contrast);
    if (changes && canShow()) {
        paintNow();
        // paintEvent advances the step itself, so falling through would count this slot twice.
        return;
    }
    // Nothing new to draw in this slot: the step moves on as if painted.
    ++m_skippedPaints;
    advanceStep(choice.renderIndex);
}

void SoftwareView::advanceStep(int renderIndex)
{
    const int64_t now = PaintLatency::nowNs();
    // The first call has no earlier time and counts as 0 ms. advanceRenderIndex adds one step for
    // up to 25 ms and two beyond that, so a gap of 33 ms makes up for one missed slot.
    const int64_t elapsedMs = m_lastPaintNs > 0 ? (now - m_lastPaintNs) / 1000000 : 0;
    m_lastPaintNs = now;
    m_renderIndex = ZevViewer::advanceRenderIndex(renderIndex, elapsedMs);
}

QImage SoftwareView::grabPicture()
{
    QImage out(size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    const Choice choice = choose();
    if (!choice.first)
        return out;
    // A separate converter leaves the view's image, scratch planes and conversion count untouched.
    SoftPictureConverter converter;
    QImage picture;
    if (!converter.convert(*choice.first, choice.second.get(), m_brightness, m_contrast, size(), picture))
        return out;
    QPainter painter(&out);
    painter.drawImage(out.rect(), picture);
    return out;
}
