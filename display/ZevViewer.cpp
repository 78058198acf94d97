#include "display/ZevViewer.h"

#include "capture/DoubledTimeline.h"
#include "capture/MediaSizes.h"
#include "capture/PicturePool.h"

#include <QDebug>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kVertexSource =
    "attribute highp vec4 position;\n"
    "attribute mediump vec2 texCoordIn;\n"
    "varying mediump vec2 texCoordOut;\n"
    "uniform mediump mat4 vshModelMatrix;\n"
    "uniform mediump mat4 vshViewMatrix;\n"
    "uniform mediump mat4 vshProjectionMatrix;\n"
    "void main(void)\n"
    "{\n"
    "    texCoordOut = texCoordIn;\n"
    "    vec4 p1Pos = vshModelMatrix * position;\n"
    "    vec4 p2Pos = p1Pos;\n"
    "    vec4 p3Pos = vshViewMatrix * p2Pos;\n"
    "    vec4 p4Pos = vshProjectionMatrix * p3Pos;\n"
    "    gl_Position = p4Pos;\n"
    "}\n";

// The lines both fragment programs share, so that the single-picture program below keeps the
// blend program's arithmetic for one picture: the first picture's planes, the head of main(),
// its sampling, the brightness and contrast, and the colour conversion.
#define ZEV_FIRST_PLANES \
    "uniform sampler2D tex_y;\n" \
    "uniform sampler2D tex_u;\n" \
    "uniform sampler2D tex_v;\n"
#define ZEV_MAIN_HEAD \
    "varying mediump vec2 texCoordOut;\n" \
    "uniform mediump mat3 colorConversionMatrix;\n" \
    "void main(void)\n" \
    "{\n" \
    "    mediump vec3 yuv;\n" \
    "    mediump vec3 rgb;\n"
#define ZEV_SAMPLE_FIRST \
    "        yuv.x = texture2D(tex_y, texCoordOut).r - (16.0/255.0);\n" \
    "        yuv.y = texture2D(tex_u, texCoordOut).r - 0.5;\n" \
    "        yuv.z = texture2D(tex_v, texCoordOut).r - 0.5;\n"
#define ZEV_ADJUST \
    "   yuv.x = yuv.x*(contrast+0.5) + (britness-0.5)*0.5;\n" \
    "   yuv.y = yuv.y*(contrast+0.5);\n" \
    "   yuv.z = yuv.z*(contrast+0.5);\n"
#define ZEV_TO_RGB \
    "    rgb = colorConversionMatrix * yuv;\n" \
    "    gl_FragColor = vec4(rgb, 1);\n" \
    "}\n"

const char* const kFragmentSource =
    ZEV_FIRST_PLANES
    "uniform sampler2D tex_y2;\n"
    "uniform sampler2D tex_u2;\n"
    "uniform sampler2D tex_v2;\n"
    "uniform int ipm;\n"
    "uniform float contrast;\n"
    "uniform float britness;\n"
    "uniform mediump float blend_alpha;\n"
    "uniform mediump float blend_beta;\n"
    ZEV_MAIN_HEAD
    "    if(ipm == 1)\n"
    "    {\n"
    "        mediump vec3 yuv1;\n"
    "        yuv1.x = texture2D(tex_y, texCoordOut).r - (16.0/255.0);\n"
    "        yuv1.y = texture2D(tex_u, texCoordOut).r - 0.5;\n"
    "        yuv1.z = texture2D(tex_v, texCoordOut).r - 0.5;\n"
    "        mediump vec3 yuv2;\n"
    "        yuv2.x = texture2D(tex_y2, texCoordOut).r - (16.0/255.0);\n"
    "        yuv2.y = texture2D(tex_u2, texCoordOut).r - 0.5;\n"
    "        yuv2.z = texture2D(tex_v2, texCoordOut).r - 0.5;\n"
    "        yuv = blend_alpha*yuv1 + blend_beta*yuv2;\n"
    "    }\n"
    "    else\n"
    "    {\n"
    ZEV_SAMPLE_FIRST
    "    }\n"
    ZEV_ADJUST
    "   if(yuv.x > 1.0) yuv.x = 1.0;\n"
    "   if(yuv.y > 0.5) yuv.y = 0.5;\n"
    "   if(yuv.z > 0.5) yuv.z = 0.5;\n"
    "   if(yuv.x < 0.0) yuv.x = 0.0;\n"
    "   if(yuv.y < -0.5) yuv.y = -0.5;\n"
    "   if(yuv.z < -0.5) yuv.z = -0.5;\n"
    ZEV_TO_RGB;

// The same program without the blend branch, for every paint that shows one picture ("ipm"
// 0 and 2): a software renderer runs both sides of a branch for every pixel, so the unused
// blend doubled the cost of those paints. The six comparisons become two clamps, which give
// the same values and cost the renderer less. It draws the same pixels.
const char* const kSingleFragmentSource =
    ZEV_FIRST_PLANES
    "uniform float contrast;\n"
    "uniform float britness;\n"
    ZEV_MAIN_HEAD
    "    {\n"
    ZEV_SAMPLE_FIRST
    "    }\n"
    ZEV_ADJUST
    "   yuv.x = clamp(yuv.x, 0.0, 1.0);\n"
    "   yuv.yz = clamp(yuv.yz, -0.5, 0.5);\n"
    ZEV_TO_RGB;

#undef ZEV_FIRST_PLANES
#undef ZEV_MAIN_HEAD
#undef ZEV_SAMPLE_FIRST
#undef ZEV_ADJUST
#undef ZEV_TO_RGB

// OpenGL ES fragment shaders have no default float precision; the desktop dialect ignores
// precision statements, so this line is only put in front of the source on ES contexts.
const char* const kEsFragmentPrelude = "precision mediump float;\n";

// BT.709 video range, column order (columns multiply Y, U, V), loaded untransposed.
const float kColorMatrix[9] = {
    1.164f, 1.164f, 1.164f,
    0.0f, -0.213f, 2.112f,
    1.793f, -0.533f, 0.0f,
};

constexpr int kRepaintIntervalMs = 16;
constexpr int kLateRepaintMs = 25;

} // namespace

ZevViewer::ZevViewer(QWidget* parent, int pixelLayout)
    : QOpenGLWidget(parent, Qt::WindowFlags())
    , QOpenGLFunctions()
{
    Q_UNUSED(pixelLayout); // only planar YUV 4:2:0 (2) exists

    // Started by setActive(true): an inactive view's ticks would schedule nothing.
    m_repaintTimer = new QTimer(this);
    m_repaintTimer->setInterval(kRepaintIntervalMs);
    m_repaintTimer->setTimerType(Qt::PreciseTimer);
    connect(m_repaintTimer, &QTimer::timeout, this, &ZevViewer::checkUpdate);
    connect(this, &QOpenGLWidget::frameSwapped, this, &ZevViewer::onFrameSwapped);
}

void ZevViewer::onFrameSwapped()
{
    m_latency.paintReachedScreen(PaintLatency::nowNs());
}

void ZevViewer::adjustmentsChanged()
{
    if (isVisible())
        QWidget::update();
}

ZevViewer::~ZevViewer()
{
    // The base class destroys the context after this body; no call back into a half-gone view.
    if (QOpenGLContext* ctx = context())
        disconnect(ctx, nullptr, this, nullptr);
    releaseGL();
    // The pictures held are released with the references, whether or not GL ever came up.
}

void ZevViewer::releaseGL()
{
    if (!m_isInitialized)
        return;
    makeCurrent();
    glDeleteBuffers(1, &m_positionBuffer);
    glDeleteBuffers(1, &m_texCoordBuffer);
    glDeleteBuffers(1, &m_indexBuffer);
    glDeleteTextures(6, m_textures);
    delete m_program;
    delete m_singleProgram;
    delete m_vertexShader;
    delete m_fragmentShader;
    delete m_singleFragmentShader;
    m_program = nullptr;
    m_singleProgram = nullptr;
    m_vertexShader = nullptr;
    m_fragmentShader = nullptr;
    m_singleFragmentShader = nullptr;
    std::free(m_positions);
    std::free(m_texCoords);
    std::free(m_indices);
    m_positions = nullptr;
    m_texCoords = nullptr;
    m_indices = nullptr;
    for (TextureSlot& slot : m_slots)
        slot = TextureSlot();
    m_shown = ShownPicture();
    doneCurrent();
    m_isInitialized = false;
}

void ZevViewer::setFrame(PictureRef picture, bool blend)
{
    if (!picture)
        return;
    const int slot = picture->number % 3;
    keepPicture(std::move(picture), blend, slot);
}

void ZevViewer::setFrame(uint8_t* buffer, int width, int height, bool blend, int frame_idx,
                         int storage_idx)
{
    const bool full = media::isFullPicture(width, height);
    const bool hd = media::isHdPicture(width, height);
    if (buffer == nullptr || !(full || (hd && !blend)))
        return;
    keepPicture(copyPicture(buffer, width, height, frame_idx), blend, storage_idx);
}

void ZevViewer::keepPicture(PictureRef picture, bool blend, int storageIdx)
{
    if (!picture || !picture->data)
        return;
    const int width = picture->width;
    const int height = picture->height;
    const bool full = media::isFullPicture(width, height);
    const bool hd = media::isHdPicture(width, height);
    if (!(full || (hd && !blend)))
        return;

    m_blendMode = blend;
    updateRepaintTimer();
    if (!blend) {
        m_width = width;
        m_height = height;
        const int copy = full ? 0 : 3;
        m_plainPicture = picture->number;
        m_copies[copy] = std::move(picture);
        ++m_copyGeneration[copy];
        pointSetAt(m_sets[0], copy, width, height);
        // Painted as soon as the event loop gets to it: pictures queued behind this one replace
        // it first, and only the newest is drawn (one update request for all of them).
        if (isVisible())
            QWidget::update();
        return;
    }

    m_latestIndex = DoubledTimeline::stepOf(picture->number);
    m_width = width;
    m_height = height;
    const int slot = (storageIdx == 1 || storageIdx == 2) ? storageIdx : 0;
    m_copies[slot] = std::move(picture);
    ++m_copyGeneration[slot];
    pointSetAt(m_sets[slot], slot, width, height);
    m_sets[slot].number = m_latestIndex;
}

void ZevViewer::pointSetAt(FrameSet& set, int copy, int width, int height)
{
    const int ySize = width * height;
    const int cSize = width * height / 4;
    // The view never writes into a picture; the planes are only read by the uploads.
    uint8_t* base = m_copies[copy] ? m_copies[copy]->data : nullptr;
    set.y = base;
    set.u = base + ySize;
    set.v = base + ySize + cSize;
    set.copy = copy;
}

void ZevViewer::setActive(bool active)
{
    m_active = active;
    updateRepaintTimer();
}

void ZevViewer::updateRepaintTimer()
{
    // An inactive view schedules nothing: its timer would only wake the main thread 60 times
    // a second for no effect (the window spends most of its life waiting for the dongle). A
    // plain stream needs no timer at all: each picture asks for its own paint.
    if (!m_active || !m_blendMode)
        m_repaintTimer->stop();
    else if (!m_repaintTimer->isActive())
        m_repaintTimer->start();
}

bool ZevViewer::repaintTimerRunning() const
{
    return m_repaintTimer->isActive();
}

void ZevViewer::resetCounters()
{
    m_renderIndex = 0;
    m_latestIndex = 0;
}

void ZevViewer::checkUpdate()
{
    if (!m_active)
        return;
    // A paint costs a full-widget shader pass, a window composition and a buffer swap: on a
    // software renderer that is most of the live window's CPU. When the paint would draw
    // exactly what the screen shows (no new picture, same blend step, same adjustments), only
    // its bookkeeping is done, so the render index moves on as if it had painted.
    const QWindow* handle = window()->windowHandle();
    const bool onScreen = isVisible() && handle && handle->isExposed();
    if (m_paintEveryTick || !onScreen || !m_isInitialized || m_sets[0].y == nullptr || !m_shown.valid) {
        QWidget::update();
        return;
    }
    const FrameSet* first = nullptr;
    const FrameSet* second = nullptr;
    int ipm = 0;
    int renderIndex = m_renderIndex;
    choosePlanes(first, second, ipm, renderIndex);
    if (!(describe(*first, *second, ipm) == m_shown)) {
        QWidget::update();
        return;
    }
    ++m_skippedPaints;
    finishPaint(renderIndex);
}

bool ZevViewer::ShownPicture::operator==(const ShownPicture& o) const
{
    return valid == o.valid && ipm == o.ipm && firstCopy == o.firstCopy && firstGeneration == o.firstGeneration
        && secondCopy == o.secondCopy && secondGeneration == o.secondGeneration && width == o.width
        && height == o.height && brightness == o.brightness && contrast == o.contrast;
}

ZevViewer::ShownPicture ZevViewer::describe(const FrameSet& first, const FrameSet& second, int ipm) const
{
    ShownPicture shown;
    shown.valid = true;
    shown.ipm = ipm;
    shown.firstCopy = first.y != nullptr ? first.copy : -1;
    shown.firstGeneration = shown.firstCopy >= 0 ? m_copyGeneration[shown.firstCopy] : 0;
    shown.secondCopy = second.y != nullptr ? second.copy : -1;
    shown.secondGeneration = shown.secondCopy >= 0 ? m_copyGeneration[shown.secondCopy] : 0;
    shown.width = m_width;
    shown.height = m_height;
    shown.brightness = brightness;
    shown.contrast = contrast;
    return shown;
}

void ZevViewer::choosePlanes(const FrameSet*& first, const FrameSet*& second, int& ipm, int& renderIndex) const
{
    first = &m_sets[0];
    second = &m_sets[0];
    ipm = 0;
    if (!m_blendMode)
        return;
    // A set that still points at the 1280x720 copy (left over from a plain stream) is no
    // candidate: its planes are smaller than the 1920x1080 textures drawn from them.
    int numbers[3];
    for (int i = 0; i < 3; ++i)
        numbers[i] = m_sets[i].copy == 3 ? -1 : m_sets[i].number;
    const BlendChoice choice = chooseBlendSets(renderIndex, m_latestIndex, numbers);
    renderIndex = choice.renderIndex;
    ipm = choice.ipm;
    first = choice.firstSet >= 0 ? &m_sets[choice.firstSet] : &m_noSet;
    second = choice.secondSet >= 0 ? &m_sets[choice.secondSet] : &m_noSet;
}

void ZevViewer::finishPaint(int renderIndex)
{
    const auto now = std::chrono::steady_clock::now();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastPaint).count();
    m_lastPaint = now;
    m_renderIndex = advanceRenderIndex(renderIndex, elapsedMs);
}

int ZevViewer::frameSetNumber(int set) const
{
    return (set >= 0 && set < 3) ? m_sets[set].number : 0;
}

const uint8_t* ZevViewer::frameSetPlane(int set, int plane) const
{
    if (set < 0 || set >= 3)
        return nullptr;
    switch (plane) {
    case 0: return m_sets[set].y;
    case 1: return m_sets[set].u;
    case 2: return m_sets[set].v;
    default: return nullptr;
    }
}

const uint8_t* ZevViewer::frameCopy(int copy) const
{
    return (copy >= 0 && copy < 4 && m_copies[copy]) ? m_copies[copy]->data : nullptr;
}

PictureRef ZevViewer::heldPicture(int copy) const
{
    return (copy >= 0 && copy < 4) ? m_copies[copy] : nullptr;
}

ZevViewer::BlendChoice ZevViewer::chooseBlendSets(int renderIndex, int latestIndex,
                                                  const int setNumbers[3])
{
    const int t = DoubledTimeline::clampStep(renderIndex, latestIndex);

    auto find = [setNumbers](int number) {
        for (int i = 0; i < 3; ++i) {
            if (setNumbers[i] == number)
                return i;
        }
        return -1;
    };

    // Before the first captured picture's step there is nothing to blend from.
    if (t <= 1)
        return {t, 0, 1, 1};
    const DoubledTimeline::Shown shown = DoubledTimeline::at(t);
    if (shown.blended)
        return {t, 1, find(shown.earlierStep), find(shown.laterStep)};
    const int set = find(shown.earlierStep);
    return {t, 2, set, set};
}

int ZevViewer::advanceRenderIndex(int renderIndex, int64_t elapsedMs)
{
    return renderIndex + (elapsedMs > kLateRepaintMs ? 2 : 1);
}

void ZevViewer::initializeGL()
{
    qDebug() << "ZevViewer::initializeGL()";
    initializeOpenGLFunctions();

    // Qt replaces the widget's context when it moves to another top-level window; everything
    // made in the old one is released while that one is still current.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ZevViewer::releaseGL);

    QOpenGLContext* ctx = context();
    const bool es = ctx->isOpenGLES();
    if (es)
        m_planeFormat = GL_LUMINANCE;
    else if (ctx->format().majorVersion() >= 3 || ctx->hasExtension("GL_ARB_texture_rg"))
        m_planeFormat = GL_RED;
    else
        m_planeFormat = GL_LUMINANCE;

    m_vertexShader = new QOpenGLShader(QOpenGLShader::Vertex, this);
    m_vertexShader->compileSourceCode(kVertexSource);
    m_fragmentShader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    m_singleFragmentShader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    if (es) {
        m_fragmentShader->compileSourceCode(QByteArray(kEsFragmentPrelude) + kFragmentSource);
        m_singleFragmentShader->compileSourceCode(QByteArray(kEsFragmentPrelude) + kSingleFragmentSource);
    } else {
        m_fragmentShader->compileSourceCode(kFragmentSource);
        m_singleFragmentShader->compileSourceCode(kSingleFragmentSource);
    }

    m_singleProgram = new QOpenGLShaderProgram();
    m_singleProgram->addShader(m_vertexShader);
    m_singleProgram->addShader(m_singleFragmentShader);
    m_singleProgram->bindAttributeLocation("position", 0);
    m_singleProgram->bindAttributeLocation("texCoordIn", 1);
    m_singleProgram->link();
    m_singleProgram->bind();
    m_singleProgram->setUniformValue("tex_y", 0);
    m_singleProgram->setUniformValue("tex_u", 1);
    m_singleProgram->setUniformValue("tex_v", 2);
    glUniformMatrix3fv(m_singleProgram->uniformLocation("colorConversionMatrix"), 1, GL_FALSE, kColorMatrix);

    m_program = new QOpenGLShaderProgram();
    m_program->addShader(m_vertexShader);
    m_program->addShader(m_fragmentShader);
    m_program->bindAttributeLocation("position", 0);
    m_program->bindAttributeLocation("texCoordIn", 1);
    m_program->link();
    m_program->bind();

    m_program->setUniformValue("tex_y", 0);
    m_program->setUniformValue("tex_u", 1);
    m_program->setUniformValue("tex_v", 2);
    m_program->setUniformValue("tex_y2", 3);
    m_program->setUniformValue("tex_u2", 4);
    m_program->setUniformValue("tex_v2", 5);
    m_colorMatrixLocation = m_program->uniformLocation("colorConversionMatrix");
    glUniformMatrix3fv(m_colorMatrixLocation, 1, GL_FALSE, kColorMatrix);

    m_indexCount = createQuad(&m_positions, &m_texCoords, &m_indices);

    glGenBuffers(1, &m_positionBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_positionBuffer);
    glBufferData(GL_ARRAY_BUFFER, 12 * sizeof(float), m_positions, GL_STATIC_DRAW);
    glGenBuffers(1, &m_texCoordBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_texCoordBuffer);
    glBufferData(GL_ARRAY_BUFFER, 8 * sizeof(float), m_texCoords, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &m_indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 6 * sizeof(uint32_t), m_indices, GL_STATIC_DRAW);

    for (unsigned int& texture : m_textures) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
    }

    m_isInitialized = true;
}

int ZevViewer::createQuad(float** positions, float** texCoords, uint32_t** indices)
{
    // Texture row 0 is the picture's first row: t = 0 at the top edge keeps it upright.
    static const float kPositions[12] = {
        1.0f, -1.0f, 0.0f,
        1.0f, 1.0f, 0.0f,
        -1.0f, 1.0f, 0.0f,
        -1.0f, -1.0f, 0.0f,
    };
    static const float kTexCoords[8] = {
        1.0f, 1.0f,
        1.0f, 0.0f,
        0.0f, 0.0f,
        0.0f, 1.0f,
    };
    static const uint32_t kIndices[6] = {0, 1, 2, 2, 3, 0};

    *positions = static_cast<float*>(std::malloc(sizeof(kPositions)));
    *texCoords = static_cast<float*>(std::malloc(sizeof(kTexCoords)));
    *indices = static_cast<uint32_t*>(std::malloc(sizeof(kIndices)));
    std::memcpy(*positions, kPositions, sizeof(kPositions));
    std::memcpy(*texCoords, kTexCoords, sizeof(kTexCoords));
    std::memcpy(*indices, kIndices, sizeof(kIndices));
    return 6;
}

void ZevViewer::resizeGL(int w, int h)
{
    // QOpenGLWidget resets the viewport to the whole widget before every paint, so this square
    // only lasts until then: the picture is stretched to the widget's shape.
    const int m = w < h ? w : h;
    glViewport((w - m) / 2, (h - m) / 2, m, m);
}

int ZevViewer::findSlot(const FrameSet& set) const
{
    if (set.copy < 0)
        return -1;
    for (int slot = 0; slot < 2; ++slot) {
        const TextureSlot& t = m_slots[slot];
        if (t.copy == set.copy && t.generation == m_copyGeneration[set.copy] && t.width == m_width
            && t.height == m_height)
            return slot;
    }
    return -1;
}

void ZevViewer::uploadSlot(int slot, const FrameSet& set)
{
    TextureSlot& t = m_slots[slot];
    const uint8_t* planes[3] = {set.y, set.u, set.v};
    const int widths[3] = {m_width, m_width / 2, m_width / 2};
    const int heights[3] = {m_height, m_height / 2, m_height / 2};
    // Same size and real pixels: replace the contents and keep the storage.
    const bool replace = !m_fullUploads && set.y != nullptr && t.definedWidth == m_width
        && t.definedHeight == m_height;
    for (int p = 0; p < 3; ++p) {
        glBindTexture(GL_TEXTURE_2D, m_textures[3 * slot + p]);
        if (replace)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, widths[p], heights[p], m_planeFormat,
                            GL_UNSIGNED_BYTE, planes[p]);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(m_planeFormat), widths[p], heights[p],
                         0, m_planeFormat, GL_UNSIGNED_BYTE, planes[p]);
    }
    m_planeUploads += 3;
    t.copy = set.y != nullptr ? set.copy : -1;
    t.generation = t.copy >= 0 ? m_copyGeneration[t.copy] : 0;
    t.width = m_width;
    t.height = m_height;
    t.definedWidth = m_width;
    t.definedHeight = m_height;
}

void ZevViewer::bindSlot(int firstUnit, int slot)
{
    for (int p = 0; p < 3; ++p) {
        glActiveTexture(GL_TEXTURE0 + firstUnit + p);
        glBindTexture(GL_TEXTURE_2D, m_textures[3 * slot + p]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

void ZevViewer::paintGL()
{
    if (!m_isInitialized) {
        qDebug() << "ZevViewer::paintGL() return since not isInitialized.";
        return;
    }
    if (m_sets[0].y == nullptr) {
        qDebug() << "ZevViewer::paintGL() return since no buffer to display.";
        return;
    }

    glClearColor(static_cast<float>(m_clearColor.redF()), static_cast<float>(m_clearColor.greenF()),
                 static_cast<float>(m_clearColor.blueF()), static_cast<float>(m_clearColor.alphaF()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    QMatrix4x4 projection;
    projection.ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f);
    QMatrix4x4 view;
    view.lookAt(QVector3D(0.0f, 0.0f, 0.0f), QVector3D(0.0f, 0.0f, -1.0f), QVector3D(0.0f, 1.0f, 0.0f));
    QMatrix4x4 model;

    const FrameSet* first = nullptr;
    const FrameSet* second = nullptr;
    int ipm = 0;
    choosePlanes(first, second, ipm, m_renderIndex);
    m_shown = describe(*first, *second, ipm);
    // In the blend mode a set is numbered with its picture's step.
    m_lastPaintedPicture = m_blendMode ? DoubledTimeline::pictureAt(std::max(first->number, second->number))
                                       : m_plainPicture;
    {
        const FrameSet& newest = second->number > first->number ? *second : *first;
        const PictureRef& held = newest.copy >= 0 ? m_copies[newest.copy] : m_copies[0];
        if (newest.y != nullptr && held)
            m_latency.paintShows(m_lastPaintedPicture, held->readInstantNs);
    }

    // Bound again on every paint: nothing guarantees the context still has it bound.
    QOpenGLShaderProgram* program = (ipm == 1 || m_blendProgramAlways) ? m_program : m_singleProgram;
    program->bind();
    program->setUniformValue("contrast", contrast);
    program->setUniformValue("britness", brightness);
    program->setUniformValue("vshModelMatrix", model);
    program->setUniformValue("vshViewMatrix", view);
    program->setUniformValue("vshProjectionMatrix", projection);
    if (program == m_program) {
        program->setUniformValue("ipm", ipm);
        program->setUniformValue("blend_alpha", DoubledTimeline::kEarlierWeight);
        program->setUniformValue("blend_beta", DoubledTimeline::kLaterWeight);
    }

    glBindBuffer(GL_ARRAY_BUFFER, m_positionBuffer);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, m_texCoordBuffer);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);

    // Plane rows are packed without padding, and chroma widths can be odd.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int firstSlot = 0;
    int secondSlot = 1;
    if (m_fullUploads) {
        uploadSlot(0, *first);
        uploadSlot(1, *second);
    } else {
        // Two slots of three textures each; a picture already in a slot is only bound again.
        // In the blend mode this sends each captured picture once instead of on every paint.
        firstSlot = findSlot(*first);
        secondSlot = findSlot(*second);
        if (firstSlot < 0) {
            // Keep what the second set needs; otherwise replace the slot unused for longest.
            if (secondSlot >= 0)
                firstSlot = 1 - secondSlot;
            else
                firstSlot = m_slots[0].lastUsed <= m_slots[1].lastUsed ? 0 : 1;
            uploadSlot(firstSlot, *first);
            if (second == first)
                secondSlot = firstSlot;
        }
        if (secondSlot < 0) {
            secondSlot = 1 - firstSlot;
            uploadSlot(secondSlot, *second);
        }
    }
    ++m_paintCount;
    m_slots[firstSlot].lastUsed = m_paintCount;
    m_slots[secondSlot].lastUsed = m_paintCount;
    bindSlot(0, firstSlot);
    bindSlot(3, secondSlot);

    glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_INT, nullptr);

    finishPaint(m_renderIndex);
}
