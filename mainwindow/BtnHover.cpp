#include "mainwindow/BtnHover.h"

#include <QEvent>
#include <QMouseEvent>

namespace {

struct HoverRow {
    const char* objectName;
    const char* hoverImage;
    const char* pressedImage;
};

const HoverRow kHoverTable[] = {
    {"btnRecord", "status3_video_hover.png", "status3_video_active.png"},
    {"btnCapture", "status3_photo_hover.png", "status3_photo_active.png"},
    {"btnExit", "status3_exit_hover.png", "status3_exit_active.png"},
    {"btnVoice", "status3_vol_on_hover.png", "status3_vol_on_active.png"},
    {"btnMute", "status3_vol_off_hover.png", "status3_vol_off_active.png"},
    {"btnMicVoice", "status3_mic_on_hover.png", "status3_mic_on_active.png"},
    {"btnMicMute", "status3_mic_off_hover.png", "status3_mic_off_active.png"},
    {"btnFolder", "status3_file_hover.png", "status3_file_active.png"},
    {"btnGalleryOpen", "status3_galleryOpen_hover.png", "status3_galleryOpen_active.png"},
    {"btnGalleryClose", "status3_galleryClose_hover.png", "status3_galleryClose_active.png"},
    {"btnGallery", "gallery_hover.png", "gallery_active.png"},
    {"btnFHD60", "status3_FHD60_hover.png", "status3_FHD60_active.png"},
    {"btnFHD30", "status3_FHD30_hover.png", "status3_FHD30_active.png"},
    {"btnHD60", "status3_HD60_hover.png", "status3_HD60_active.png"},
    {"btnSetting", "status3_setting_hover.png", "status3_setting_active.png"},
    {"btngalleryopen", "status3_album_hover.png", "status3_album_active.png"},
};

QString overlayStyle(const QString& image)
{
    return QStringLiteral("background-color:transparent; border-image: url(:/images/") + image
        + QStringLiteral(");");
}

} // namespace

// The pictures live in the static core library, whose resource object the linker drops unless
// something refers to it. Every form made of hover buttons (the main window's, the gallery
// items') links this file and makes pictures while it is set up, before its first button: so the
// bundle is registered when the program loads. Registering twice is harmless.
static void registerImageBundle()
{
    Q_INIT_RESOURCE(images);
}

namespace {
struct ImageBundle {
    ImageBundle() { registerImageBundle(); }
};
const ImageBundle kImageBundle;
} // namespace

BtnHover::BtnHover(QWidget* parent)
    : QPushButton(parent)
{
}

QWidget* BtnHover::overlay() const
{
    if (!m_overlay) {
        m_overlay = new QWidget(const_cast<BtnHover*>(this));
        // Presses and releases over the picture must reach the button itself.
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_overlay->hide();
    }
    return m_overlay;
}

BtnHover::~BtnHover()
{
    delete m_overlay;
}

bool BtnHover::imagesFor(const QString& objectName, QString* hoverImage, QString* pressedImage)
{
    for (const HoverRow& row : kHoverTable) {
        if (objectName == QLatin1String(row.objectName)) {
            if (hoverImage)
                *hoverImage = QLatin1String(row.hoverImage);
            if (pressedImage)
                *pressedImage = QLatin1String(row.pressedImage);
            return true;
        }
    }
    return false;
}

void BtnHover::showImage(bool pressed)
{
    QString hover;
    QString press;
    if (imagesFor(objectName(), &hover, &press))
        overlay()->setStyleSheet(overlayStyle(pressed ? press : hover));
}

void BtnHover::mousePressEvent(QMouseEvent* e)
{
    QAbstractButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        showImage(true);
}

void BtnHover::mouseReleaseEvent(QMouseEvent* e)
{
    // The base handler emits clicked(), so the click handler runs before the hover look returns.
    QAbstractButton::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        showImage(false);
}

void BtnHover::enterEvent(QEvent*)
{
    if (!isEnabled())
        return;
    showImage(false);
    // Sized once on entry; a later resize of the button is picked up at the next entry.
    overlay()->show();
    m_overlay->resize(width(), height());
}

void BtnHover::leaveEvent(QEvent*)
{
    if (m_overlay)
        m_overlay->hide();
}
