/*
 * Chooses between an OpenGL and a software child widget once, at construction, and forwards later
 * calls to the one made; of m_gl and m_soft exactly one is set. prepareProcess runs earlier and
 * passes its findings on through the process environment: the probe's answer, and Qt's GL
 * integration switched off when software wins. The window's choose() reads both back before it
 * considers a probe of its own. Both end in the three-argument choose, so the same texts and
 * renderer lead to the same view.
 */
#include "display/LiveView.h"

#include "display/GlProbe.h"
#include "display/PaintLatency.h"
#include "display/SoftwareView.h"
#include "display/ZevViewer.h"
#include "settings/AppSetting.h"

#include <QHBoxLayout>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDisplay, "zevrin.display")

namespace {

// Matches part of the text, because a driver reports more than its bare name: "llvmpipe (LLVM, 256
// bits)" counts as software.
bool isSoftwareRenderer(const QString& renderer)
{
    return renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive)
        || renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive)
        || renderer.contains(QLatin1String("swrast"), Qt::CaseInsensitive);
}

} // namespace

LiveView::Choice LiveView::choose(const QString& environment, const QString& setting, const QString* renderer)
{
    // The order of the list is the precedence. An environment value of " GL " is trimmed and
    // lowered to "gl" and beats a setting of "software"; a value such as "auto" matches neither
    // word, and the setting is looked at next.
    for (const QString* forced : {&environment, &setting}) {
        const QString value = forced->trimmed().toLower();
        const char* from = forced == &environment ? "ZEVRIN_LIVE_VIEW" : "setting liveView";
        if (value == QLatin1String("gl"))
            return {Kind::Gl, QStringLiteral("%1=gl").arg(QLatin1String(from))};
        if (value == QLatin1String("software"))
            return {Kind::Software, QStringLiteral("%1=software").arg(QLatin1String(from))};
    }
    // Null and empty differ here: null means no context was made, while an empty name belongs to a
    // working context and ends in the OpenGL choice below.
    if (!renderer)
        return {Kind::Software, QStringLiteral("no OpenGL context")};
    if (isSoftwareRenderer(*renderer))
        return {Kind::Software, QStringLiteral("software OpenGL renderer \"%1\"").arg(*renderer)};
    return {Kind::Gl, QStringLiteral("OpenGL renderer \"%1\"").arg(*renderer)};
}

namespace {

// Must accept exactly the words that choose acts on. Callers pass a null renderer once this
// returns true, so a word accepted only here would end as "no OpenGL context".
bool isForced(const QString& v)
{
    const QString t = v.trimmed().toLower();
    return t == QLatin1String("gl") || t == QLatin1String("software");
}

// The start's probe answer, passed on to the window's choice so that it is not asked twice:
// GL_RENDERER, or "-" when no context could be made.
const char* const kRendererVariable = "ZEVRIN_GL_RENDERER";

bool glIntegrationOff()
{
    return qEnvironmentVariable("QT_XCB_GL_INTEGRATION").trimmed() == QLatin1String("none");
}

} // namespace

void LiveView::prepareProcess(const char* program)
{
    const QString environment = qEnvironmentVariable("ZEVRIN_LIVE_VIEW");
    // Without a settings object the setting counts as empty, and the environment or the probe
    // decides.
    const QString setting = AppSetting::instance() ? settingString("liveView") : QString();
    // Any value counts, even an empty one. Returning before the probe also means that no renderer
    // is stored for choose() to find.
    if (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        return; // the user's own choice
    Choice choice;
    if (isForced(environment) || isForced(setting)) {
        choice = choose(environment, setting, nullptr);
    } else {
        QString renderer;
        glprobe::Result result = glprobe::Result::NoContext;
        if (!glprobe::probeInChild(QString::fromLocal8Bit(program), result, renderer))
            return; // no probe program: the window probes for itself
        const bool made = result == glprobe::Result::Renderer;
        // The variable is set in both outcomes, so that its presence means "already asked" and the
        // dash means "asked, and no context".
        qputenv(kRendererVariable, made ? renderer.toUtf8() : QByteArray("-"));
        choice = choose(environment, setting, made ? &renderer : nullptr);
    }
    // An OpenGL choice leaves Qt's integration as it is, since the GL view needs it.
    if (choice.kind != Kind::Software)
        return;
    // Without it Qt maps the GL driver for every widget window it makes (a GL-capable surface),
    // about 50 MB of Mesa and LLVM here that the software view never uses.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qCInfo(lcDisplay).noquote() << "live view: software (" + choice.reason + "); Qt's OpenGL integration left out";
}

LiveView::Choice LiveView::choose()
{
    const QString environment = qEnvironmentVariable("ZEVRIN_LIVE_VIEW");
    const QString setting = AppSetting::instance() ? settingString("liveView") : QString();
    // A forced choice makes no probe: the software view then loads no GL driver at all.
    if (isForced(environment) || isForced(setting))
        return choose(environment, setting, nullptr);
    const bool off = glIntegrationOff();
    if (qEnvironmentVariableIsSet(kRendererVariable)) {
        const QString known = qEnvironmentVariable(kRendererVariable);
        const Choice choice = choose(environment, setting, known == QLatin1String("-") ? nullptr : &known);
        // A stored renderer that speaks for OpenGL is of no use while the integration is off; that
        // case falls through to the software answer below.
        if (!off || choice.kind == Kind::Software)
            return choice;
    }
    // Tested before the probe, which would otherwise be run for an answer that is already settled.
    if (off)
        return {Kind::Software, QStringLiteral("QT_XCB_GL_INTEGRATION=none")};
    QString renderer;
    const bool made = glprobe::probe(renderer) == glprobe::Result::Renderer;
    return choose(environment, setting, made ? &renderer : nullptr);
}

LiveView::LiveView(QWidget* parent)
    : LiveView(parent, choose())
{
}

// The kind is fixed here for the widget's life. The view is created with this widget as its
// parent, so Qt deletes it and the destructor has nothing to do.
LiveView::LiveView(QWidget* parent, Choice choice)
    : QWidget(parent)
    , m_kind(choice.kind)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_kind == Kind::Gl) {
        m_gl = new ZevViewer(this, 2);
        layout->addWidget(m_gl);
    } else {
        m_soft = new SoftwareView(this);
        layout->addWidget(m_soft);
    }
    qCInfo(lcDisplay).noquote() << "live view:" << (m_kind == Kind::Gl ? "OpenGL" : "software")
                                << "(" + choice.reason + ")";
}

LiveView::~LiveView() = default;

QString LiveView::viewName() const
{
    return m_kind == Kind::Gl ? tr("OpenGL view") : tr("software view");
}

// Just one branch runs, so the picture is moved from once.
void LiveView::setFrame(PictureRef picture, bool blend)
{
    if (m_gl)
        m_gl->setFrame(std::move(picture), blend);
    else
        m_soft->setFrame(std::move(picture), blend);
}

void LiveView::setActive(bool active)
{
    if (m_gl)
        m_gl->setActive(active);
    else
        m_soft->setActive(active);
}

void LiveView::resetCounters()
{
    if (m_gl)
        m_gl->resetCounters();
    else
        m_soft->resetCounters();
}

void LiveView::setBrightness(float value)
{
    // Kept here for both kinds: brightness() reads it, and the software view needs it again when
    // only the contrast changes.
    m_brightness = value;
    if (m_gl) {
        m_gl->brightness = value;
        // The value is written straight into the view's field, so the call after it has to tell
        // the view of the change.
        m_gl->adjustmentsChanged();
    } else {
        m_soft->setAdjustments(m_brightness, m_contrast);
    }
}

void LiveView::setContrast(float value)
{
    m_contrast = value;
    if (m_gl) {
        m_gl->contrast = value;
        m_gl->adjustmentsChanged();
    } else {
        // The software view takes both values together. Setting the contrast to 0.7 with the
        // brightness untouched passes 0.5 and 0.7.
        m_soft->setAdjustments(m_brightness, m_contrast);
    }
}

QImage LiveView::grabFramebuffer()
{
    return m_gl ? m_gl->grabFramebuffer() : m_soft->grabPicture();
}

// The latency figures and the superseded count all read through this one accessor, so they come
// from the view in use.
const PaintLatency& LiveView::latency() const
{
    return m_gl ? m_gl->latency() : m_soft->latency();
}

double LiveView::latencyMedianMs() const
{
    return latency().medianMs(PaintLatency::nowNs());
}

double LiveView::latencyP95Ms() const
{
    return latency().p95Ms(PaintLatency::nowNs());
}

int LiveView::latencySamples() const
{
    return latency().samples(PaintLatency::nowNs());
}

QString LiveView::latencySuffix() const
{
    const double median = latencyMedianMs();
    // A negative median stands for no measurement yet, and the rate label then gets no suffix.
    if (median < 0)
        return QString();
    // Rounded to whole milliseconds: a median of 27.6 gives 28.
    return QStringLiteral(" \u00b7 %1 ms").arg(qRound(median));
}

int64_t LiveView::supersededPictures() const
{
    return latency().superseded();
}

int64_t LiveView::picturePaints() const
{
    return m_gl ? m_gl->picturePaints() : m_soft->picturePaints();
}

int64_t LiveView::skippedPaints() const
{
    return m_gl ? m_gl->skippedPaints() : m_soft->skippedPaints();
}
