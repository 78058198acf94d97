// Draws every picture of the application's resource bundle (flat artwork, drawn at the size it
// is shown at) into the given folder and writes the folder's images.qrc listing them; given a
// second folder, also the application's icon for the desktop there: <size>.png for each size
// of the icon theme and scalable.svg, all from one outline.
// Usage: draw-images <images folder> [<icons folder>]
//        (run with QT_QPA_PLATFORM=offscreen on a headless machine)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QVector>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Paints the pictures with QPainter and writes them as PNG files. Glyph functions draw into a
// square given by the caller, button and icon functions set a glyph on a transparent canvas, and
// the draw... functions choose names and sizes and pass each finished image to save(). save()
// writes into g_dir and notes the name in g_written, from which writeResourceList() makes
// images.qrc, so g_dir must be set before the first save and the list written after the last. The
// desktop icon takes a path of its own, from appIconShapes() to PNG and SVG, and stays out of that
// list. A failed write ends the program with exit code 1.
const QColor kAccent(0, 187, 223);      // the sliders' filled side
const QColor kAccentDark(0, 128, 156);  // pressed
const QColor kRed(255, 81, 69);         // recording
const QColor kGlyph(236, 238, 240);     // light glyphs on the dark panel
// The duller glyph colour of the muted microphone and speaker buttons and of the folder icon at
// rest.
const QColor kGlyphDim(200, 204, 208);

// On is drawn for the capture mode pills only. roundButton() and arrowTab() would draw it like
// Normal, galleryFrame() like Hover.
enum class Look { Normal, Hover, Active, On };

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Set once in main(), before anything is drawn.
QString g_dir;
// Bare file names, without the folder, because images.qrc lies beside the pictures and refers to
// them relative to itself.
QStringList g_written;

// Sizes are in pixels, so the text keeps its proportion to the artwork whatever the screen's
// resolution. Where DejaVu Sans is not installed, Qt substitutes another family and the letters in
// the pictures change.
QFont font(int pixelSize, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Writes one picture and records it for the resource list. Names have to be unique: a repeated one
// would overwrite the earlier file and be listed twice.
void save(const QString& name, const QImage& image)
{
    const QString path = g_dir + QLatin1Char('/') + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        // Stopping here means images.qrc is never written with a picture lacking.
        std::exit(1);
    }
    g_written << name;
}

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it has to be cleared before anything translucent
    // is painted on it.
    img.fill(Qt::transparent);
    return img;
}

// Render hints belong to the painter, not to the image, so each new painter needs this call or its
// edges come out jagged.
void begin(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QPen roundPen(const QColor& c, qreal width)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// ---- Glyphs, each drawn inside a square rect ---------------------------------------------

void gearGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // The disc and eight teeth are united into one outline and filled once, so their overlaps
    // leave no seams. The teeth reach inwards to 0.26 of the width while the disc ends at 0.33,
    // which keeps them joined.
    const QPointF ctr = r.center();
    const qreal w = r.width();
    QPainterPath teeth;
    teeth.addEllipse(ctr, w * 0.33, w * 0.33);
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        // Qt applies the later call first: the tooth is turned about the origin, then moved to the
        // centre. In the other order it would circle the picture's corner.
        t.translate(ctr.x(), ctr.y());
        t.rotate(i * 45.0);
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-w * 0.085, -w * 0.46, w * 0.17, w * 0.2), w * 0.03, w * 0.03);
        teeth = teeth.united(t.map(tooth));
    }
    // Subtracted from the outline instead of painted over, so that whatever lies behind the gear
    // shows through its hub.
    QPainterPath hole;
    hole.addEllipse(ctr, w * 0.14, w * 0.14);
    p.fillPath(teeth.subtracted(hole), c);
}

void sunGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const QPointF ctr = r.center();
    const qreal w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(ctr, w * 0.18, w * 0.18);
    p.setPen(roundPen(c, w * 0.075));
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(i * 45.0);
        // Each ray runs from 0.3 to 0.42 of the width. The round cap adds half the pen, 0.0375,
        // which leaves a gap of about 0.08 to the disc's edge at 0.18.
        p.drawLine(ctr + QPointF(qCos(a), qSin(a)) * w * 0.3, ctr + QPointF(qCos(a), qSin(a)) * w * 0.42);
    }
}

void contrastGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const QPointF ctr = r.center();
    const qreal rad = r.width() * 0.36;
    const QRectF box(ctr.x() - rad, ctr.y() - rad, rad * 2, rad * 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
    // and sweeping 180 degrees fills the left half; the ring drawn afterwards closes the empty
    // right half.
    p.drawPie(box, 90 * 16, 180 * 16);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(c, r.width() * 0.07));
    p.drawEllipse(box);
}

// Draws a framed landscape. The pen width is an absolute size chosen by the caller, not a share of
// r, and r need not be square. The painter is left without a pen and with c as its brush.
void pictureGlyph(QPainter& p, const QRectF& r, const QColor& c, qreal penWidth)
{
    p.setPen(roundPen(c, penWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, penWidth * 1.2, penWidth * 1.2);
    QPainterPath hills;
    hills.moveTo(r.left() + r.width() * 0.12, r.bottom() - r.height() * 0.15);
    hills.lineTo(r.left() + r.width() * 0.40, r.top() + r.height() * 0.42);
    hills.lineTo(r.left() + r.width() * 0.58, r.top() + r.height() * 0.64);
    hills.lineTo(r.left() + r.width() * 0.70, r.top() + r.height() * 0.52);
    hills.lineTo(r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.15);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(hills);
    const qreal sr = r.height() * 0.11;
    p.drawEllipse(QPointF(r.right() - r.width() * 0.26, r.top() + r.height() * 0.28), sr, sr);
}

// Two stacked photos: the album.
void albumGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // The line is 7 % of the height but at least 1.5 pixels: a 30-pixel icon gets 2.1, and the
    // floor takes over below about 21 pixels, where the frames would otherwise fade.
    const qreal pw = qMax<qreal>(1.5, r.height() * 0.07);
    const QRectF back(r.left() + r.width() * 0.22, r.top() + r.height() * 0.08, r.width() * 0.72, r.height() * 0.62);
    QColor faint = c;
    // Scales the alpha instead of setting it, so a glyph colour that is already translucent keeps
    // its rear photo fainter than the front one.
    faint.setAlphaF(c.alphaF() * 0.55);
    p.setPen(roundPen(faint, pw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(back, pw * 1.2, pw * 1.2);
    // Drawn after the rear frame and overlapping it. Neither frame is filled, so the rear lines
    // remain visible through the front photo.
    const QRectF front(r.left() + r.width() * 0.06, r.top() + r.height() * 0.28, r.width() * 0.72, r.height() * 0.64);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0));
    pictureGlyph(p, front, c, pw);
}

void folderGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    const qreal h = r.height();
    QPainterPath path;
    // The outline runs clockwise from the top left: along the tab to 0.4 of the width, down its
    // slope to 0.5, then round the body.
    path.moveTo(r.left() + w * 0.05, r.top() + h * 0.2);
    path.lineTo(r.left() + w * 0.4, r.top() + h * 0.2);
    path.lineTo(r.left() + w * 0.5, r.top() + h * 0.32);
    path.lineTo(r.right() - w * 0.05, r.top() + h * 0.32);
    path.lineTo(r.right() - w * 0.05, r.bottom() - h * 0.14);
    path.lineTo(r.left() + w * 0.05, r.bottom() - h * 0.14);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
    // A translucent black strip darkens whatever folder colour was chosen, so one glyph serves the
    // normal, hover and pressed looks.
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRect(QRectF(r.left() + w * 0.05, r.top() + h * 0.42, w * 0.9, h * 0.04));
}

// Crosses out a glyph that is already drawn, so it has to come last. The gap colour should match
// what lies behind the glyph, since it is painted, not erased.
void slash(QPainter& p, const QRectF& r, const QColor& c, const QColor& gap)
{
    const qreal w = r.width();
    const QPointF a(r.left() + w * 0.2, r.top() + w * 0.18);
    const QPointF b(r.right() - w * 0.2, r.bottom() - w * 0.18);
    // The gap line is twice as wide as the visible one and leaves a border of 0.035 of the width
    // on each side, so the slash stands apart from a glyph of the same colour.
    p.setPen(roundPen(gap, w * 0.14));
    p.drawLine(a, b);
    p.setPen(roundPen(c, w * 0.07));
    p.drawLine(a, b);
}

void micGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    const QPointF ctr = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QRectF capsule(ctr.x() - w * 0.12, r.top() + w * 0.12, w * 0.24, w * 0.44);
    // The corner radius is half the capsule's width, which makes both ends full half circles.
    p.drawRoundedRect(capsule, w * 0.12, w * 0.12);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(c, w * 0.065));
    const QRectF holder(ctr.x() - w * 0.22, r.top() + w * 0.2, w * 0.44, w * 0.48);
    // From 200 degrees through 270 to 340: the lower part of the ellipse only. Its lowest point is
    // at 0.2 + 0.48 = 0.68 of the width, exactly where the stem begins, so moving one means moving
    // the other.
    p.drawArc(holder, 200 * 16, 140 * 16);
    p.drawLine(QPointF(ctr.x(), r.top() + w * 0.68), QPointF(ctr.x(), r.top() + w * 0.82));
    p.drawLine(QPointF(ctr.x() - w * 0.14, r.top() + w * 0.83), QPointF(ctr.x() + w * 0.14, r.top() + w * 0.83));
}

void speakerGlyph(QPainter& p, const QRectF& r, const QColor& c, bool on)
{
    const qreal w = r.width();
    const qreal x0 = r.left();
    const qreal y0 = r.top();
    QPainterPath body;
    body.moveTo(x0 + w * 0.12, y0 + w * 0.38);
    body.lineTo(x0 + w * 0.28, y0 + w * 0.38);
    body.lineTo(x0 + w * 0.50, y0 + w * 0.18);
    body.lineTo(x0 + w * 0.50, y0 + w * 0.82);
    body.lineTo(x0 + w * 0.28, y0 + w * 0.62);
    body.lineTo(x0 + w * 0.12, y0 + w * 0.62);
    body.closeSubpath();
    // A thin round-joined outline in the fill's colour softens the corners of the speaker's body.
    p.setPen(roundPen(c, w * 0.03));
    p.setBrush(c);
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(c, w * 0.065));
    if (on) {
        const QPointF ctr(x0 + w * 0.5, y0 + w * 0.5);
        // From -50 to +50 degrees, thus opening to the right, away from the speaker. Both waves
        // share one centre on the body's right edge.
        p.drawArc(QRectF(ctr.x() - w * 0.16, ctr.y() - w * 0.16, w * 0.32, w * 0.32), -50 * 16, 100 * 16);
        p.drawArc(QRectF(ctr.x() - w * 0.32, ctr.y() - w * 0.32, w * 0.64, w * 0.64), -50 * 16, 100 * 16);
    } else {
        // When off, a cross takes the place of the waves, so the two states differ in shape as
        // well as in colour.
        p.drawLine(QPointF(x0 + w * 0.62, y0 + w * 0.38), QPointF(x0 + w * 0.86, y0 + w * 0.62));
        p.drawLine(QPointF(x0 + w * 0.86, y0 + w * 0.38), QPointF(x0 + w * 0.62, y0 + w * 0.62));
    }
}

void cameraGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    const QPointF ctr = r.center();
    QPainterPath body;
    body.addRoundedRect(QRectF(r.left() + w * 0.1, r.top() + w * 0.3, w * 0.8, w * 0.52), w * 0.08, w * 0.08);
    body.addRoundedRect(QRectF(ctr.x() - w * 0.16, r.top() + w * 0.2, w * 0.32, w * 0.16), w * 0.04, w * 0.04);
    // The body and the hump above it overlap between 0.30 and 0.36 of the width. Under the default
    // odd-even rule that strip would be left empty; with winding fill, simplified() merges them
    // into one solid outline.
    body.setFillRule(Qt::WindingFill);
    QPainterPath lens;
    lens.addEllipse(QPointF(ctr.x(), r.top() + w * 0.56), w * 0.17, w * 0.17);
    // The lens is cut out with radius 0.17 and a disc of 0.1 set into it, which leaves a
    // see-through ring 0.07 of the width wide.
    p.fillPath(body.simplified().subtracted(lens), c);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(ctr.x(), r.top() + w * 0.56), w * 0.1, w * 0.1);
}

void videoCameraGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + w * 0.08, r.top() + w * 0.28, w * 0.56, w * 0.44), w * 0.08, w * 0.08);
    QPolygonF lens;
    // The lens starts at 0.66 and the body ends at 0.64 of the width; the small gap keeps the two
    // parts distinct.
    lens << QPointF(r.left() + w * 0.66, r.top() + w * 0.44) << QPointF(r.left() + w * 0.92, r.top() + w * 0.3)
         << QPointF(r.left() + w * 0.92, r.top() + w * 0.7) << QPointF(r.left() + w * 0.66, r.top() + w * 0.56);
    p.drawPolygon(lens);
}

void powerGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    const QPointF ctr(r.center().x(), r.center().y() + w * 0.03);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(c, w * 0.075));
    // A negative span runs clockwise: from 55 degrees through the bottom to 125. The 70 degrees
    // left open are centred on the top, where the vertical bar passes through.
    p.drawArc(QRectF(ctr.x() - w * 0.3, ctr.y() - w * 0.3, w * 0.6, w * 0.6), 55 * 16, -290 * 16);
    p.drawLine(QPointF(ctr.x(), r.top() + w * 0.14), QPointF(ctr.x(), ctr.y() - w * 0.02));
}

void chevron(QPainter& p, const QRectF& r, const QColor& c, qreal penWidth, int dx, int dy)
{
    // dx/dy: the direction the chevron points to (one of them 0).
    const QPointF ctr = r.center();
    // Half the chevron's open side, taken from the shorter edge so that it fits a rect that is not
    // square: 15 x 20 gives 4.2 pixels. The depth in the pointing direction is the same length.
    const qreal a = qMin(r.width(), r.height()) * 0.28;
    QPolygonF line;
    // dy is looked at only when dx is 0. For dx = 1 the middle point lies to the right of the
    // other two; for dy = 1 it lies below them, as y grows downwards.
    if (dx != 0) {
        line << QPointF(ctr.x() - dx * a * 0.5, ctr.y() - a) << QPointF(ctr.x() + dx * a * 0.5, ctr.y())
             << QPointF(ctr.x() - dx * a * 0.5, ctr.y() + a);
    } else {
        line << QPointF(ctr.x() - a, ctr.y() - dy * a * 0.5) << QPointF(ctr.x(), ctr.y() + dy * a * 0.5)
             << QPointF(ctr.x() + a, ctr.y() - dy * a * 0.5);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(c, penWidth));
    p.drawPolyline(line);
}

void crossGlyph(QPainter& p, const QRectF& r, const QColor& c, qreal penWidth)
{
    // The margin comes from the width and is used for both axes, so r has to be square for the
    // arms to meet the corners evenly.
    const qreal m = r.width() * 0.3;
    p.setPen(roundPen(c, penWidth));
    p.drawLine(r.topLeft() + QPointF(m, m), r.bottomRight() - QPointF(m, m));
    p.drawLine(r.topRight() + QPointF(-m, m), r.bottomLeft() + QPointF(m, -m));
}

// Draws a triangle pointing right about ctr. Its centre of mass lies 0.07 of size to the left of
// ctr, and callers that set it in a disc or tile shift ctr to the right to make it look centred.
void playTriangle(QPainter& p, const QPointF& ctr, qreal size, const QColor& c)
{
    QPolygonF tri;
    tri << QPointF(ctr.x() - size * 0.38, ctr.y() - size * 0.5) << QPointF(ctr.x() + size * 0.55, ctr.y())
        << QPointF(ctr.x() - size * 0.38, ctr.y() + size * 0.5);
    // Pen and brush are restored at the end. The connection diagram relies on this: it goes on
    // filling shapes without an outline right after the call.
    p.save();
    // The stroke rounds the corners and also enlarges the triangle by 0.06 of size on each side.
    p.setPen(roundPen(c, size * 0.12));
    p.setBrush(c);
    p.drawPolygon(tri);
    p.restore();
}

// A screen with "HD" on it: the capture mode.
void modeGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    const QRectF screen(r.left() + w * 0.08, r.top() + w * 0.14, w * 0.84, w * 0.56);
    p.setPen(roundPen(c, w * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(screen, w * 0.06, w * 0.06);
    p.drawLine(QPointF(r.center().x(), screen.bottom()), QPointF(r.center().x(), r.top() + w * 0.82));
    p.drawLine(QPointF(r.left() + w * 0.3, r.top() + w * 0.84), QPointF(r.right() - w * 0.3, r.top() + w * 0.84));
    // The pixel size follows the glyph: in a square of 25 it is 7.5, rounded to 8. QFont needs a
    // size above 0, so the glyph must not be drawn just a pixel or so wide.
    p.setFont(font(qRound(w * 0.3)));
    // Text is drawn in the pen's colour, and drawText() centres it in the screen, not in the whole
    // glyph with its stand.
    p.setPen(c);
    p.drawText(screen, Qt::AlignCenter, QStringLiteral("HD"));
}

void menuGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(roundPen(c, w * 0.08));
    for (int i = -1; i <= 1; ++i)
        p.drawLine(QPointF(r.left() + w * 0.3, r.center().y() + i * w * 0.15),
                   QPointF(r.right() - w * 0.3, r.center().y() + i * w * 0.15));
}

// ---- Button families ---------------------------------------------------------------------

// Round menu button: a ring with a glyph; hover lights it in the accent, pressed fills it.
QImage roundButton(int size, Look look, const Glyph& glyph, const QColor& glyphColor = kGlyph)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    begin(p);
    // The ring is 2.45 pixels wide at size 70 and 3.5 at size 100. The circle is inset by a full
    // ring width because half of the pen falls outside it and would be clipped at the image's
    // edge.
    const qreal ring = qMax(2.0, size * 0.035);
    const QRectF circle(ring, ring, size - 2 * ring, size - 2 * ring);
    QColor fill(255, 255, 255, 22);
    QColor edge(255, 255, 255, 110);
    if (look == Look::Hover) {
        fill = QColor(0, 187, 223, 80);
        edge = kAccent;
    } else if (look == Look::Active) {
        fill = kAccentDark;
        edge = kAccentDark;
    }
    p.setPen(QPen(edge, ring));
    p.setBrush(fill);
    p.drawEllipse(circle);
    // Leaves the glyph the middle 52 % of the button: at size 70 the inset is 16.8 and the glyph's
    // square 36.4 pixels.
    const qreal inset = size * 0.24;
    glyph(p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), glyphColor);
    return img;
}

// These words become part of the file names, as in status3_mic_on_hover.png, so changing one
// renames the pictures in the resource bundle.
const char* lookSuffix(Look look)
{
    switch (look) {
    case Look::Normal: return "normal";
    case Look::Hover: return "hover";
    case Look::Active: return "active";
    case Look::On: return "on";
    }
    return "";
}

// Writes three files per stem, such as status3_exit_normal.png, _hover.png and _active.png. The
// same glyph and glyph colour serve all three; only ring and fill change.
void roundFamily(const QString& stem, int size, const Glyph& glyph, const QColor& glyphColor = kGlyph)
{
    for (Look look : {Look::Normal, Look::Hover, Look::Active})
        save(stem + QLatin1Char('_') + QLatin1String(lookSuffix(look)) + QStringLiteral(".png"),
             roundButton(size, look, glyph, glyphColor));
}

// Capture mode pill: outlined when not chosen, filled in the accent when chosen ("on").
QImage modePill(const QString& text, Look look)
{
    const int w = 165;
    const int h = 33;
    QImage img = canvas(w, h);
    QPainter p(&img);
    begin(p);
    // The inset leaves room for the 1.5-pixel outline, half of which falls outside the box.
    const QRectF box(1.5, 1.5, w - 3, h - 3);
    QColor fill(255, 255, 255, 16);
    QColor edge(255, 255, 255, 120);
    QColor ink(220, 224, 228);
    switch (look) {
    case Look::Normal: break;
    case Look::On: fill = kAccent; edge = kAccent; ink = Qt::white; break;
    case Look::Hover: fill = QColor(0, 187, 223, 110); edge = kAccent; ink = Qt::white; break;
    case Look::Active: fill = kAccentDark; edge = kAccentDark; ink = Qt::white; break;
    }
    p.setPen(QPen(edge, 1.5));
    p.setBrush(fill);
    // The radius is 33 / 2 - 1.5 = 15, half of the box's height of 30, which gives fully round
    // ends.
    p.drawRoundedRect(box, h / 2.0 - 1.5, h / 2.0 - 1.5);
    p.setPen(ink);
    p.setFont(font(15));
    p.drawText(box, Qt::AlignCenter, text);
    return img;
}

// Gallery arrows: a slim dark tab with a chevron.
QImage arrowTab(int dx, Look look)
{
    QImage img = canvas(15, 25);
    QPainter p(&img);
    begin(p);
    QColor back(0, 0, 0, 110);
    QColor ink(255, 255, 255, 200);
    if (look == Look::Hover) {
        back = QColor(0, 187, 223, 90);
        ink = Qt::white;
    } else if (look == Look::Active) {
        back = kAccentDark;
        ink = Qt::white;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0, 0, 15, 25), 4, 4);
    // The chevron's rect is 20 high and starts at 2.5, so its centre falls on 12.5, the middle of
    // the tab.
    chevron(p, QRectF(0, 2.5, 15, 20), ink, 2.2, dx, 0);
    return img;
}

// Transparent frame over a gallery thumbnail: faint at rest, a veil and an open mark on hover.
QImage galleryFrame(Look look)
{
    const int w = 216;
    const int h = 125;
    QImage img = canvas(w, h);
    QPainter p(&img);
    begin(p);
    if (look == Look::Normal) {
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on the line, so the half-pixel offset makes it cover exactly
        // the outermost pixels instead of blurring over two rows.
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
        return img;
    }
    const bool pressed = look == Look::Active;
    // The 3-pixel hover border at an inset of 1.5 ends flush with the image's edge. The 4-pixel
    // pressed one loses half a pixel there and shows 3.5.
    p.setPen(QPen(pressed ? kAccentDark : kAccent, pressed ? 4 : 3));
    p.setBrush(pressed ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 45));
    p.drawRect(QRectF(1.5, 1.5, w - 3, h - 3));
    // "Open" mark: a circle with an arrow leaving a box.
    const QPointF ctr(w / 2.0, h / 2.0 - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? kAccentDark : QColor(0, 0, 0, 150));
    p.drawEllipse(ctr, 22, 22);
    p.setPen(roundPen(Qt::white, 2.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath box;
    // The box is left open at its upper right corner, where the arrow drawn below passes out of
    // it.
    box.moveTo(ctr + QPointF(-1, -9));
    box.lineTo(ctr + QPointF(-10, -9));
    box.lineTo(ctr + QPointF(-10, 10));
    box.lineTo(ctr + QPointF(9, 10));
    box.lineTo(ctr + QPointF(9, 1));
    p.drawPath(box);
    p.drawLine(ctr + QPointF(-1, 1), ctr + QPointF(11, -11));
    p.drawLine(ctr + QPointF(3, -11), ctr + QPointF(11, -11));
    p.drawLine(ctr + QPointF(11, -11), ctr + QPointF(11, -3));
    return img;
}

// Centres a square glyph on a canvas that may be wider than high. A 40 x 30 icon with fraction
// 0.95 gets a square of 28.5 at (5.75, 0.75).
QImage smallIcon(int w, int h, const Glyph& glyph, const QColor& c = kGlyph, qreal fraction = 0.9)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    begin(p);
    // A fraction slightly above 1 makes the square overhang the canvas; this works for glyphs that
    // keep their own margin, as cameraGlyph() does above and below.
    const qreal side = qMin(w, h) * fraction;
    glyph(p, QRectF((w - side) / 2.0, (h - side) / 2.0, side, side), c);
    return img;
}

// ---- Full-window pictures ----------------------------------------------------------------

// The brand mark: a rounded tile with a play triangle and an HDMI-like notch.
void brandMark(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(r, r.width() * 0.22, r.width() * 0.22);
    QPainterPath notch;
    const qreal w = r.width();
    // A trapezoid on the bottom edge, 40 % of the width there and 28 % at its top: 68 and 47.6
    // pixels on the splash's 170-pixel tile. Its colour is the splash's background, so there it
    // looks cut out. appIconShapes() repeats these proportions, and a change here has to be made
    // there too.
    notch.moveTo(r.left() + w * 0.3, r.bottom());
    notch.lineTo(r.left() + w * 0.36, r.bottom() - w * 0.08);
    notch.lineTo(r.right() - w * 0.36, r.bottom() - w * 0.08);
    notch.lineTo(r.right() - w * 0.3, r.bottom());
    notch.closeSubpath();
    p.setBrush(QColor(13, 17, 23));
    p.drawPath(notch);
    playTriangle(p, QPointF(r.center().x() + w * 0.04, r.center().y() - w * 0.03), w * 0.42, Qt::white);
}

void drawSplash()
{
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(13, 17, 23));
    QPainter p(&img);
    begin(p);
    // A faint horizon band keeps the flat background from looking empty when stretched.
    p.fillRect(QRectF(0, 700, 1920, 2), QColor(255, 255, 255, 14));
    // The tile spans y 430 to 600 and the name's rect 400 to 630; both are centred on 515, which
    // keeps the text level with the mark.
    const QRectF mark(1920 / 2.0 - 390, 430, 170, 170);
    brandMark(p, mark);
    p.setPen(Qt::white);
    p.setFont(font(150));
    p.drawText(QRectF(mark.right() + 40, 400, 800, 230), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Zevrin"));
    QFont small = font(28, false);
    // Absolute spacing adds 9 pixels after each letter, whatever the font's size.
    small.setLetterSpacing(QFont::AbsoluteSpacing, 9);
    p.setFont(small);
    p.setPen(QColor(140, 150, 160));
    p.drawText(QRectF(0, 640, 1920, 50), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("HDMI  CAPTURE"));
    save(QStringLiteral("zevrin.png"), img);
}

// ---- The application's icon ------------------------------------------------------------------

// One filled outline of the icon, in a 512-unit square; a stroke (round joins) of the fill's
// colour widens it where strokeWidth > 0.
struct IconShape {
    // One closed subpath: appIconSvg() writes a single closing Z at the end of each shape.
    QPainterPath path;
    // Has to be opaque, because the SVG takes it as #rrggbb without alpha.
    QColor color;
    qreal strokeWidth = 0;
};

// The brand mark as a tile of its own: the notch is cut out of the outline instead of painted
// over, so the icon stands on any background.
QVector<IconShape> appIconShapes()
{
    // The tile runs from 32 to 480, a margin of 32 units on each side of the 512 square.
    const qreal x0 = 32, y0 = 32, w = 448, x1 = x0 + w, y1 = y0 + w;
    // 448 * 0.22 = 98.56, the same corner proportion as in brandMark().
    const qreal r = w * 0.22;
    // Control points at 0.5523 of the radius bring a cubic very close to a circular arc. Here k is
    // 54.43, so the first corner's control points are (435.87, 32) and (480, 76.13).
    const qreal k = r * 0.5523; // a quarter circle as one cubic
    QPainterPath tile;
    // Clockwise from the top left corner's end. Each segment starts where the previous one
    // stopped, so the order of the calls is the shape itself.
    tile.moveTo(x0 + r, y0);
    tile.lineTo(x1 - r, y0);
    tile.cubicTo(x1 - r + k, y0, x1, y0 + r - k, x1, y0 + r);
    tile.lineTo(x1, y1 - r);
    tile.cubicTo(x1, y1 - r + k, x1 - r + k, y1, x1 - r, y1);
    // The HDMI-like notch in the bottom edge, right to left.
    tile.lineTo(x1 - w * 0.3, y1);
    // In numbers the notch goes from (345.6, 480) up to (318.72, 444.16), across to (193.28,
    // 444.16) and down to (166.4, 480).
    tile.lineTo(x1 - w * 0.36, y1 - w * 0.08);
    tile.lineTo(x0 + w * 0.36, y1 - w * 0.08);
    tile.lineTo(x0 + w * 0.3, y1);
    tile.lineTo(x0 + r, y1);
    tile.cubicTo(x0 + r - k, y1, x0, y1 - r + k, x0, y1 - r);
    tile.lineTo(x0, y0 + r);
    tile.cubicTo(x0, y0 + r - k, x0 + r - k, y0, x0 + r, y0);
    tile.closeSubpath();

    // The triangle of playTriangle() as a path, with the same offsets as in brandMark(): the
    // centre is (273.92, 242.56) and the size 188.16.
    const QPointF ctr(x0 + w / 2 + w * 0.04, y0 + w / 2 - w * 0.03);
    const qreal size = w * 0.42;
    QPainterPath play;
    play.moveTo(ctr.x() - size * 0.38, ctr.y() - size * 0.5);
    play.lineTo(ctr.x() + size * 0.55, ctr.y());
    play.lineTo(ctr.x() - size * 0.38, ctr.y() + size * 0.5);
    play.closeSubpath();

    // The order is the painting order, tile first. The stroke of 188.16 * 0.12 = 22.58 units
    // rounds the triangle's corners as playTriangle() does.
    return {{tile, kAccent, 0}, {play, Qt::white, size * 0.12}};
}

QImage appIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    begin(p);
    // With the painter scaled, the shapes keep their 512-unit coordinates and the stroke shrinks
    // along: at 16 pixels the factor is 0.03125 and the stroke about 0.7 pixels wide.
    p.scale(size / 512.0, size / 512.0);
    for (const IconShape& s : appIconShapes()) {
        // Set anew for each shape, so that no outline carries over from the one before.
        p.setPen(s.strokeWidth > 0 ? roundPen(s.color, s.strokeWidth) : QPen(Qt::NoPen));
        p.setBrush(s.color);
        p.drawPath(s.path);
    }
    return img;
}

// The same shapes as SVG paths (no Qt SVG module needed: only lines and cubics are used).
QString appIconSvg()
{
    QString out;
    QTextStream svg(&out);
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">\n";
    for (const IconShape& s : appIconShapes()) {
        QString d;
        // QPainterPath keeps a cubic as three elements in a row: the first control point, marked
        // as the curve, and two data elements. Written in order they give "C435.87 32.00 480.00
        // 76.13 480.00 130.56" for the tile's first corner.
        for (int i = 0; i < s.path.elementCount(); ++i) {
            const QPainterPath::Element e = s.path.elementAt(i);
            // QString::number() writes a decimal point in any locale; a comma would break the path
            // data.
            const QString xy = QString::number(e.x, 'f', 2) + QLatin1Char(' ') + QString::number(e.y, 'f', 2);
            if (e.isMoveTo())
                d += QStringLiteral("M") + xy;
            else if (e.isLineTo())
                d += QStringLiteral(" L") + xy;
            else if (e.isCurveTo())
                d += QStringLiteral(" C") + xy;
            else
                d += QLatin1Char(' ') + xy; // the curve's second control point and end point
        }
        // color.name() gives the SVG notation directly; kAccent becomes #00bbdf.
        svg << "  <path d=\"" << d << " Z\" fill=\"" << s.color.name() << "\"";
        if (s.strokeWidth > 0)
            svg << " stroke=\"" << s.color.name() << "\" stroke-width=\"" << QString::number(s.strokeWidth, 'f', 2)
                << "\" stroke-linejoin=\"round\"";
        svg << "/>\n";
    }
    svg << "</svg>\n";
    return out;
}

// The icon at each size of the hicolor theme's folders it is installed into, and as SVG.
void drawAppIcon(const QString& dir)
{
    // mkpath() also succeeds when the folder exists already, so the program can be run again over
    // its earlier output.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        std::exit(1);
    }
    // Each size is painted afresh from the outline instead of scaled down from a large picture,
    // which keeps small icons crisp.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path = dir + QLatin1Char('/') + QString::number(size) + QStringLiteral(".png");
        if (!appIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    QFile svg(dir + QStringLiteral("/scalable.svg"));
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        std::exit(1);
    }
    // UTF-8, as the XML declaration in the text states.
    svg.write(appIconSvg().toUtf8());
}

// Draws a numbered disc of radius 34 and restores the painter, so that badges can be added without
// disturbing the caller's pen, brush or font.
void stepBadge(QPainter& p, const QPointF& ctr, int number)
{
    p.save();
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(kAccent);
    p.drawEllipse(ctr, 34, 34);
    p.setPen(Qt::white);
    p.setFont(font(40));
    // The rect's middle lies one pixel above the disc's centre, which raises the digit slightly.
    p.drawText(QRectF(ctr.x() - 34, ctr.y() - 36, 68, 70), Qt::AlignCenter, QString::number(number));
    p.restore();
}

// The connection diagram behind the three instruction lines: console in its dock, the dongle
// in the dock's HDMI socket, the USB Type-C cable to the notebook. The lower left is left light
// and empty for the instruction lines; the right 300 pixels stay clear for the side panel.
void drawConnectionDiagram()
{
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(238, 241, 244));
    QPainter p(&img);
    begin(p);
    const QColor body(52, 58, 66);
    const QColor bodyLight(92, 100, 110);
    const QColor screen(28, 32, 38);

    // Console dock with the handheld standing in it.
    const QRectF tablet(250, 210, 390, 230);
    p.setPen(Qt::NoPen);
    // The grips come before the tablet's body, which covers their inner part: the left one spans x
    // 210 to 280 and the body starts at 250.
    p.setBrush(bodyLight);
    p.drawRoundedRect(QRectF(tablet.left() - 40, tablet.top(), 70, tablet.height()), 30, 30);
    p.setBrush(bodyLight);
    p.drawRoundedRect(QRectF(tablet.right() - 30, tablet.top(), 70, tablet.height()), 30, 30);
    p.setBrush(body);
    p.drawRect(tablet);
    p.setBrush(screen);
    p.drawRect(tablet.adjusted(18, 18, -18, -18));
    playTriangle(p, tablet.center(), 60, QColor(0, 187, 223, 200));
    // Painted over the tablet, which reaches down to y 440 while the dock begins at 330. The
    // covered 110 pixels make the console look as if it stood inside.
    const QRectF dock(215, 330, 460, 230);
    p.setBrush(body);
    p.drawRoundedRect(dock, 26, 26);
    p.setBrush(bodyLight);
    p.drawRoundedRect(QRectF(dock.left() + 30, dock.bottom() - 36, dock.width() - 60, 10), 5, 5);
    // The dock's HDMI socket on its right side.
    const QRectF socket(dock.right() - 8, 440, 26, 60);
    p.setBrush(QColor(20, 22, 26));
    p.drawRoundedRect(socket, 4, 4);
    // Arrow: the handheld goes down into the dock.
    p.setPen(roundPen(kAccent, 8));
    // x 445 is the middle of both tablet and dock, and the tip at y 185 stops 25 pixels above the
    // tablet.
    p.drawLine(QPointF(445, 120), QPointF(445, 185));
    p.drawLine(QPointF(420, 160), QPointF(445, 185));
    p.drawLine(QPointF(470, 160), QPointF(445, 185));

    // The dongle, plugged into the socket.
    const QRectF dongle(socket.right() + 60, 425, 250, 90);
    // Takes away the arrow's accent pen, which would otherwise outline the plug and the dongle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 176, 184));
    // The plug overlaps the socket by 2 pixels and runs 4 under the dongle, which is drawn after
    // it, so no gap shows at either end. It hangs on the socket's position, and so do the dongle
    // and the cable's start.
    p.drawRoundedRect(QRectF(socket.right() - 2, 452, 66, 36), 4, 4);  // HDMI plug
    p.setBrush(QColor(24, 28, 34));
    p.drawRoundedRect(dongle, 22, 22);
    brandMark(p, QRectF(dongle.left() + 22, dongle.center().y() - 24, 48, 48));
    p.setPen(Qt::white);
    p.setFont(font(34));
    // The text begins 84 pixels in: 22 of margin, the 48-pixel mark and a gap of 14.
    p.drawText(dongle.adjusted(84, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Zevrin"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 176, 184));
    p.drawRoundedRect(QRectF(dongle.right() - 2, 457, 30, 26), 8, 8);  // USB-C plug

    // The cable to the notebook's left side.
    QPainterPath cable;
    cable.moveTo(dongle.right() + 28, 470);
    // The control points lie at the heights of their end points, 470 and 548, so the cable leaves
    // the plug and arrives at the notebook horizontally, bending in between.
    cable.cubicTo(QPointF(1090, 470), QPointF(1100, 548), QPointF(1150, 548));
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(body, 12));
    p.drawPath(cable);
    p.setFont(font(26, false));
    p.setPen(bodyLight);
    p.drawText(QRectF(socket.right() - 20, 530, 110, 40), Qt::AlignHCenter, QStringLiteral("HDMI"));
    p.drawText(QRectF(dongle.right() + 10, 575, 220, 40), Qt::AlignLeft, QStringLiteral("USB Type-C"));

    // The notebook.
    const QRectF lid(1190, 250, 400, 270);
    // Back to shapes without an outline; the labels above needed a pen for their text.
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(lid, 18, 18);
    p.setBrush(screen);
    p.drawRect(lid.adjusted(16, 16, -16, -16));
    playTriangle(p, lid.center(), 64, QColor(0, 187, 223, 220));
    QPainterPath base;
    base.moveTo(lid.left() - 50, lid.bottom() + 4);
    base.lineTo(lid.right() + 50, lid.bottom() + 4);
    base.lineTo(lid.right() + 20, lid.bottom() + 34);
    base.lineTo(lid.left() - 20, lid.bottom() + 34);
    base.closeSubpath();
    p.setBrush(bodyLight);
    p.drawPath(base);
    p.setBrush(QColor(20, 22, 26));
    p.drawRoundedRect(QRectF(lid.left() - 36, lid.bottom() + 10, 22, 14), 5, 5);  // USB-C socket

    // The badges come last, so nothing covers them: 1 above the HDMI plug, 2 beside the arrow into
    // the dock, 3 above the cable.
    stepBadge(p, QPointF(socket.right() + 40, 380), 1);
    stepBadge(p, QPointF(370, 150), 2);
    stepBadge(p, QPointF(1085, 410), 3);
    save(QStringLiteral("intro_defined_text.png"), img);
}

// ---- Everything else ---------------------------------------------------------------------

void drawPanelIcons()
{
    // The last argument evens out the glyphs' different margins, so that icons of unlike shape
    // look about equally large in the panel.
    save(QStringLiteral("status3_setting.png"), smallIcon(40, 40, gearGlyph, kGlyph, 0.8));
    save(QStringLiteral("status3_settingB.png"), smallIcon(40, 30, sunGlyph, kGlyph, 0.95));
    save(QStringLiteral("status3_settingC.png"), smallIcon(40, 30, contrastGlyph, kGlyph, 0.85));
    save(QStringLiteral("status3_album.png"), smallIcon(40, 30, albumGlyph, kGlyph, 1.0));
    save(QStringLiteral("status3_settingD.png"), smallIcon(40, 25, modeGlyph, kGlyph, 1.0));
    save(QStringLiteral("status3_settingV.png"), smallIcon(40, 25, videoCameraGlyph, kGlyph, 1.0));
    save(QStringLiteral("status3_settingP.png"), smallIcon(40, 25, cameraGlyph, kGlyph, 1.05));
    save(QStringLiteral("status3_Dicon.png"), smallIcon(40, 40, modeGlyph, kGlyph, 0.9));
    save(QStringLiteral("status3_closeX.png"), smallIcon(60, 60, [](QPainter& p, const QRectF& r, const QColor& c) {
        // crossGlyph() takes a pen width that Glyph has no place for, so the lambda supplies it
        // from the square: 6.6 pixels at 60.
        crossGlyph(p, r, c, r.width() * 0.11);
    }, kGlyph, 1.0));

    // Folder chooser beside the export folder, with its hover and pressed looks.
    const struct { const char* name; QColor color; } folders[] = {
        {"status3_selectFile.png", kGlyphDim},
        {"status3_file_hover.png", kAccent},
        {"status3_file_active.png", kAccentDark},
    };
    // The three looks differ in colour alone, and their names follow no common suffix pattern, so
    // roundFamily() cannot produce them.
    for (const auto& f : folders)
        save(QLatin1String(f.name), smallIcon(20, 20, folderGlyph, f.color, 1.0));

    // Side panel page buttons (icons, drawn twice their 30-pixel size for smooth scaling).
    auto disc = [](const QColor& fill, const Glyph& glyph) {
        QImage img = canvas(60, 60);
        QPainter p(&img);
        begin(p);
        p.setPen(QPen(QColor(255, 255, 255, 200), 3));
        p.setBrush(fill);
        p.drawEllipse(QRectF(3, 3, 54, 54));
        // The 40-pixel square starts at 10 and is thus centred in the 60-pixel disc, clear of its
        // white ring.
        glyph(p, QRectF(10, 10, 40, 40), Qt::white);
        return img;
    };
    save(QStringLiteral("status1_open.png"), disc(kAccent, menuGlyph));
    save(QStringLiteral("status2_open.png"), disc(QColor(0, 0, 0, 150), [](QPainter& p, const QRectF& r, const QColor& c) {
        // Points down; the close button below uses -1 and points up.
        chevron(p, r, c, 5, 0, 1);
    }));
    save(QStringLiteral("status3_close_normal.png"), disc(QColor(0, 0, 0, 150), [](QPainter& p, const QRectF& r, const QColor& c) {
        chevron(p, r, c, 5, 0, -1);
    }));

    // Recording hint: a red dot.
    {
        QImage img = canvas(32, 32);
        QPainter p(&img);
        begin(p);
        p.setPen(QPen(QColor(255, 255, 255, 180), 2));
        p.setBrush(kRed);
        p.drawEllipse(QPointF(16, 16), 12, 12);
        save(QStringLiteral("status2_record.png"), img);
    }

    // Hotkey badge: a flat key cap; the letter sits on its upper 30 x 30 face.
    {
        QImage img = canvas(39, 40);
        QPainter p(&img);
        begin(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(22, 25, 29));
        // The dark lower part is drawn first and reaches y 39, while the lighter face ends at
        // about 33. The 6 pixels left showing below look like the key's side.
        p.drawRoundedRect(QRectF(1, 3, 37, 36), 7, 7);
        p.setBrush(QColor(52, 58, 65));
        p.setPen(QPen(QColor(110, 118, 126), 1));
        p.drawRoundedRect(QRectF(1.5, 1.5, 36, 31), 6, 6);
        save(QStringLiteral("status3_quickBTN.png"), img);
    }

    // Slider handle.
    {
        QImage img = canvas(26, 26);
        QPainter p(&img);
        begin(p);
        p.setPen(QPen(kAccent, 3));
        p.setBrush(Qt::white);
        // The 3-pixel ring around a circle from 2 to 24 covers 0.5 to 25.5 and so just fits the
        // 26-pixel canvas.
        p.drawEllipse(QRectF(2, 2, 22, 22));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(13, 13), 4, 4);
        save(QStringLiteral("status3_controlBar.png"), img);
    }
}

// Writes the capture mode pills in four looks and the round buttons in three. Glyph functions with
// the plain signature are passed as they are; lambdas adapt those that need an extra argument or a
// second drawing step.
void drawMenuButtons()
{
    const struct { const char* stem; const char* text; } modes[] = {
        {"status3_FHD60", "FHD 60 fps"},
        {"status3_FHD30", "FHD 30 fps"},
        {"status3_HD60", "HD 60 fps"},
    };
    for (const auto& m : modes)
        for (Look look : {Look::Normal, Look::On, Look::Hover, Look::Active})
            save(QLatin1String(m.stem) + QLatin1Char('_') + QLatin1String(lookSuffix(look)) + QStringLiteral(".png"),
                 modePill(QLatin1String(m.text), look));

    roundFamily(QStringLiteral("status3_mic_on"), 70, micGlyph);
    roundFamily(QStringLiteral("status3_mic_off"), 70, [](QPainter& p, const QRectF& r, const QColor& c) {
        micGlyph(p, r, c);
        // After the microphone, since the slash has to cut through it. The dark grey gap stands in
        // for the panel behind the button.
        slash(p, r, c, QColor(40, 40, 40));
    }, kGlyphDim);
    roundFamily(QStringLiteral("status3_vol_on"), 70, [](QPainter& p, const QRectF& r, const QColor& c) {
        speakerGlyph(p, r, c, true);
    });
    roundFamily(QStringLiteral("status3_vol_off"), 70, [](QPainter& p, const QRectF& r, const QColor& c) {
        speakerGlyph(p, r, c, false);
    }, kGlyphDim);
    // The recording button ignores the family's glyph colour: it keeps its red disc with a white
    // rim in all looks.
    roundFamily(QStringLiteral("status3_video"), 100, [](QPainter& p, const QRectF& r, const QColor&) {
        p.setPen(QPen(Qt::white, r.width() * 0.06));
        p.setBrush(kRed);
        p.drawEllipse(r.center(), r.width() * 0.36, r.width() * 0.36);
    });
    roundFamily(QStringLiteral("status3_photo"), 100, cameraGlyph);
    roundFamily(QStringLiteral("status3_album"), 70, albumGlyph);
    roundFamily(QStringLiteral("status3_setting"), 70, gearGlyph);
    roundFamily(QStringLiteral("status3_exit"), 70, powerGlyph);
}

void drawGallery()
{
    // One pass per look, giving nine files. The open tab's chevron points left and the close tab's
    // right.
    for (Look look : {Look::Normal, Look::Hover, Look::Active}) {
        const QString suffix = QLatin1Char('_') + QLatin1String(lookSuffix(look)) + QStringLiteral(".png");
        save(QStringLiteral("status3_galleryOpen") + suffix, arrowTab(-1, look));
        save(QStringLiteral("status3_galleryClose") + suffix, arrowTab(1, look));
        save(QStringLiteral("gallery") + suffix, galleryFrame(look));
    }

    // Placeholder thumbnail until the real one arrives.
    {
        // The same 216 x 125 as galleryFrame(), which lies over it. The fill is opaque, unlike on
        // canvas(), so the thumbnail's place never shows through.
        QImage img(216, 125, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(43, 48, 54));
        QPainter p(&img);
        begin(p);
        p.setPen(QPen(QColor(70, 78, 86), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1, 1, 214, 123));
        // Centred across the width (86 + 22 = 108) and placed in the upper part.
        pictureGlyph(p, QRectF(86, 12, 44, 32), QColor(110, 118, 126), 2.5);
        save(QStringLiteral("gallery_empty.png"), img);
    }

    // Video mark over a thumbnail.
    {
        QImage img = canvas(36, 36);
        QPainter p(&img);
        begin(p);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(QRectF(1.5, 1.5, 33, 33));
        // The centre is at x 19, not 18: the triangle's centre of mass lies 0.07 * 14, about 1
        // pixel, to the left, which puts it on the middle of the disc.
        playTriangle(p, QPointF(19, 18), 14, Qt::white);
        save(QStringLiteral("icoVideo.png"), img);
    }
}

void writeResourceList()
{
    // Sorting makes the list independent of the order in which the pictures are drawn, so moving a
    // call leaves images.qrc unchanged.
    g_written.sort();
    QFile qrc(g_dir + QStringLiteral("/images.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(qrc.fileName()));
        std::exit(1);
    }
    // Declared after the file, the stream is destroyed before it and flushes its text while the
    // file is still open.
    QTextStream out(&qrc);
    // The prefix and the bare names together form the paths the application loads, such as
    // :/images/zevrin.png.
    out << "<RCC>\n    <qresource prefix=\"/images\">\n";
    // The names go into the XML unescaped, so a picture's name must not contain characters such as
    // & or <.
    for (const QString& name : qAsConst(g_written))
        out << "        <file>" << name << "</file>\n";
    out << "    </qresource>\n</RCC>\n";
}

} // namespace

int main(int argc, char* argv[])
{
    // Fonts and text drawing need the application object. It also removes Qt's own options, such
    // as -platform, from argc and argv, which is why the arguments are counted only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: draw-images <images folder> [<icons folder>]\n");
        // Wrong usage returns 2; a folder or file that cannot be written ends with 1.
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(g_dir)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    drawSplash();
    drawConnectionDiagram();
    drawPanelIcons();
    drawMenuButtons();
    drawGallery();
    // Runs after all the drawing above, because a picture saved later would be missing from the
    // list.
    writeResourceList();
    std::printf("%d images written to %s\n", int(g_written.size()), argv[1]);
    // The icons do not pass through save(), so they are neither counted above nor listed in
    // images.qrc.
    if (argc == 3) {
        drawAppIcon(QString::fromLocal8Bit(argv[2]));
        std::printf("application icon written to %s\n", argv[2]);
    }
    return 0;
}
