/*
 * Builds the replay's widgets into the layouts of a finished Ui_MainWindow and joins them to a
 * ReplaySession by signals. A change by the user goes first to replaySettings, then to the row's
 * own texts and enabled states, and last through enabledChanged or secondsChanged to the session.
 * The session's signals come back as the running state, a notice on the picture or a warning box.
 * The constructor's order matters: stored values are shown before the widgets are connected, and
 * the session gets its start values by direct calls.
 */
#include "mainwindow/ReplayControls.h"

#include "mainwindow/ui_MainWindow.h"
#include "recording/replay/ReplayClip.h"
#include "recording/replay/ReplayRing.h"
#include "recording/replay/ReplaySession.h"
#include "recording/replay/ReplaySettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

namespace {

const QString kKeyButtonStyle = QStringLiteral("background:rgb(255, 255, 255);\ntext-align: left;");
const QString kBadgeStyle = QStringLiteral(
    "background-color: transparent; \nborder-image: url(:/images/status3_quickBTN.png);\n"
    "color: rgb(153, 153, 153);\ntext-align:center;\nborder: none;");
const QString kSignStyle = QStringLiteral("border: none;\ncolor: #00bbdf;\nbackground: transparent;");
// The second QSpinBox rule overrides the first for the same properties because it comes later, so
// the box is black on white while the check boxes stay white on the panel.
const QString kPanelText = QStringLiteral(
    "QCheckBox, QSpinBox { color: white; background: transparent; }\n"
    "QSpinBox { background: rgb(255, 255, 255); color: black; }");
// The disabled rule is what greys the button while the ring is stopped, since setRunning changes
// nothing but its enabled state.
const QString kMenuButtonStyle = QStringLiteral(
    "QPushButton { color: white; background: transparent; border: 1px solid rgb(153, 153, 153);"
    " border-radius: 11px; padding: 2px 12px; }\n"
    "QPushButton:disabled { color: rgb(100, 100, 100); border-color: rgb(70, 70, 70); }\n"
    "QPushButton:pressed { background: #00bbdf; }");
const QString kNoticeStyle = QStringLiteral(
    "color: white; background-color: rgba(0, 0, 0, 200); border-radius: 6px; padding: 8px 16px;");

QFont arial(int points, bool bold = false)
{
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(bold);
    return font;
}

// The replay's picture: a circle of arrows turning back, white on nothing, in the size given.
QPixmap replayIcon(int width, int height, const QColor& color)
{
    QPixmap pixmap(width, height);
    // A new QPixmap's contents are undefined until filled, and the transparent fill also gives it
    // the alpha channel.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The 0.8 leaves a margin for the pen, half of which falls outside the circle. A 16 x 16 icon
    // gets a side of 12.8 and the minimum pen of 1.5; a 40 x 25 one gets a side of 20 and a pen of
    // about 2.2.
    const qreal side = std::min(width, height) * 0.8;
    const QRectF circle((width - side) / 2, (height - side) / 2, side, side);
    QPen pen(color, std::max(1.5, side / 9));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt takes angles in sixteenths of a degree, counted from three o'clock. 100 + 290 = 390, so
    // the arc ends at 30 degrees and leaves a gap of 70 degrees for the arrow's head.
    p.drawArc(circle, 100 * 16, 290 * 16); // from the top, counter-clockwise round to the right
    // The arrow's head at the arc's start, pointing back (anticlockwise).
    const QPointF tip(circle.center().x() + side / 2 * std::cos(100 * M_PI / 180),
                      circle.center().y() - side / 2 * std::sin(100 * M_PI / 180));
    // The tip sits on the arc's start; its sine is subtracted because y grows downwards. The path
    // stays open and no brush is set yet, so only its two strokes are drawn.
    QPainterPath head;
    head.moveTo(tip + QPointF(side * 0.28, -side * 0.05));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(side * 0.12, side * 0.26));
    p.drawPath(head);
    // The play triangle in the middle.
    QPainterPath play;
    const QPointF c = circle.center();
    play.moveTo(c + QPointF(-side * 0.12, -side * 0.17));
    play.lineTo(c + QPointF(side * 0.18, 0));
    play.lineTo(c + QPointF(-side * 0.12, side * 0.17));
    play.closeSubpath();
    // Without an outline the triangle keeps its exact size; the round pen would fatten it, most
    // visibly at 16 pixels.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(play);
    return pixmap;
}

} // namespace

// Neither ui nor session is stored: afterwards only the widget pointers and the connections
// remain. session must not be null, as it is called directly before the constructor ends.
ReplayControls::ReplayControls(Ui_MainWindow& ui, ReplaySession* session, QWidget* window) : QObject(window)
{
    // The compact bar: the sign sits left of the "Rec" sign, so that neither moves the rate.
    auto* sign = new QPushButton(ui.hlayout);
    sign->setObjectName(QStringLiteral("replaySign"));
    sign->setFont(arial(12));
    sign->setStyleSheet(kSignStyle);
    sign->setIcon(QIcon(replayIcon(16, 16, QColor(0x00, 0xbb, 0xdf))));
    sign->setText(tr("Replay"));
    sign->setFocusPolicy(Qt::NoFocus);
    sign->hide();
    // The index is looked up when the sign is inserted, so it follows changes to the form. Were
    // the "Rec" sign not in this layout, indexOf would give -1 and insertWidget would append at
    // the end.
    ui.horizontalLayout->insertWidget(ui.horizontalLayout->indexOf(ui.btnState2_record), sign);
    m_sign = sign;

    // The menu: the "Save replay" button with its key badge, above the gallery, settings and
    // exit buttons.
    auto* menuRow = new QHBoxLayout();
    menuRow->setObjectName(QStringLiteral("replayMenuRow"));
    menuRow->setContentsMargins(0, 4, 0, 4);
    menuRow->addStretch(1);
    m_saveButton = new QPushButton(ui.verticalWidget_2);
    m_saveButton->setObjectName(QStringLiteral("btnSaveReplay"));
    m_saveButton->setFont(arial(11, true));
    m_saveButton->setStyleSheet(kMenuButtonStyle);
    m_saveButton->setIcon(QIcon(replayIcon(16, 16, Qt::white)));
    m_saveButton->setText(tr("Save replay"));
    m_saveButton->setToolTip(tr("Saves the replay's last seconds; with Shift held, the whole window again"));
    m_saveButton->setFocusPolicy(Qt::NoFocus);
    // Stays disabled until setRunning at the constructor's end shows the session's real state.
    m_saveButton->setEnabled(false);
    menuRow->addWidget(m_saveButton);
    m_keyBadge = new QLabel(ui.verticalWidget_2);
    m_keyBadge->setObjectName(QStringLiteral("label_replay"));
    m_keyBadge->setFixedSize(30, 24);
    m_keyBadge->setFont(arial(12, true));
    m_keyBadge->setStyleSheet(kBadgeStyle);
    m_keyBadge->setAlignment(Qt::AlignCenter);
    menuRow->addSpacing(8);
    menuRow->addWidget(m_keyBadge);
    menuRow->addStretch(1);
    ui.verticalLayout_4->insertLayout(ui.verticalLayout_4->indexOf(ui.horizontalLayout_12), menuRow);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        // Asks the system for the keys held at this moment, not the modifiers of the last event Qt
        // handled. The signal is not connected to session here; the save itself is up to whoever
        // listens.
        emit saveClicked(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    });

    // The settings panel's fourth key row shares the snapshot key's line, as the record key
    // shares the mode key's.
    ui.label_10->hide();
    ui.label_14->setPixmap(replayIcon(40, 25, Qt::white));
    ui.label_14->setToolTip(tr("Save replay"));
    m_keyButton = new QPushButton(ui.settingWidget);
    m_keyButton->setObjectName(QStringLiteral("btn_key_replay"));
    m_keyButton->setMinimumHeight(25);
    m_keyButton->setMaximumHeight(25);
    m_keyButton->setFont(arial(12));
    m_keyButton->setStyleSheet(kKeyButtonStyle);
    m_keyButton->setToolTip(tr("Save replay"));
    ui.horizontalLayout_15->addWidget(m_keyButton);

    // The switch, its seconds and the early start, on a line of their own under the keys.
    auto* panelRow = new QHBoxLayout();
    panelRow->setObjectName(QStringLiteral("replaySettingsRow"));
    panelRow->setContentsMargins(20, 0, 46, 0);
    m_switch = new QCheckBox(tr("Instant replay"), ui.settingWidget);
    m_switch->setObjectName(QStringLiteral("replaySwitch"));
    m_seconds = new QSpinBox(ui.settingWidget);
    m_seconds->setObjectName(QStringLiteral("replaySeconds"));
    // The range must be set before the stored value: the box clamps what it is given, and its
    // default range ends at 99.
    m_seconds->setRange(ReplayRing::kMinSeconds, ReplayRing::kMaxSeconds);
    m_seconds->setSuffix(tr(" s"));
    m_seconds->setToolTip(tr("The seconds the replay keeps"));
    m_earlyStart = new QCheckBox(ui.settingWidget);
    m_earlyStart->setObjectName(QStringLiteral("replayEarlyStart"));
    m_earlyStart->setToolTip(tr("A recording started while the replay runs begins with the replay's seconds"));
    // The casts give the braced list one element type, without which the loop could not deduce it.
    for (QWidget* w : {static_cast<QWidget*>(m_switch), static_cast<QWidget*>(m_seconds), static_cast<QWidget*>(m_earlyStart)}) {
        w->setFont(arial(12));
        w->setStyleSheet(kPanelText);
    }
    panelRow->addWidget(m_switch);
    panelRow->addWidget(m_seconds);
    panelRow->addSpacing(16);
    panelRow->addWidget(m_earlyStart);
    panelRow->addStretch(1);
    ui.settingLayout->addLayout(panelRow);

    // Loaded before the connections below, so that showing the stored values neither writes them
    // back nor emits this object's signals.
    m_switch->setChecked(replaySettings::enabled());
    m_seconds->setValue(replaySettings::seconds());
    m_earlyStart->setChecked(replaySettings::earlyStart());
    // Derives the row's look from the widgets themselves, so it must run after each change. With
    // 30 in the box the text reads "Start recordings 30 s early". The slots below keep their own
    // copies of this lambda.
    const auto showState = [this] {
        m_earlyStart->setText(tr("Start recordings %1 s early").arg(m_seconds->value()));
        m_seconds->setEnabled(m_switch->isChecked());
        m_earlyStart->setEnabled(m_switch->isChecked());
    };
    showState();
    connect(m_switch, &QCheckBox::toggled, this, [this, showState](bool on) {
        replaySettings::setEnabled(on);
        showState();
        emit enabledChanged(on);
    });
    // With the box's default keyboard tracking this also runs for values passed through while
    // typing, so each of them is stored and sent to the session.
    connect(m_seconds, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, showState](int seconds) {
        replaySettings::setSeconds(seconds);
        showState();
        emit secondsChanged(seconds);
    });
    // Only stored: the session is not told, and no other widget depends on it.
    connect(m_earlyStart, &QCheckBox::toggled, this, [](bool on) { replaySettings::setEarlyStart(on); });

    // Notices of a save: a line over the picture's top for a few seconds.
    m_notice = new QLabel(ui.centralwidget);
    m_notice->setObjectName(QStringLiteral("replayNotice"));
    m_notice->setFont(arial(14));
    m_notice->setStyleSheet(kNoticeStyle);
    // Clicks on the notice reach the widget beneath it.
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->hide();
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);

    // Direct calls, since the signals were not connected when the values were loaded. The seconds
    // go first, so that the session knows its length before it is enabled. They are read from the
    // box, not the store, and so lie within the range.
    session->setSeconds(m_seconds->value());
    session->setEnabled(m_switch->isChecked());
    connect(this, &ReplayControls::enabledChanged, session, &ReplaySession::setEnabled);
    connect(this, &ReplayControls::secondsChanged, session, &ReplaySession::setSeconds);
    connect(session, &ReplaySession::runningChanged, this, &ReplayControls::setRunning);
    connect(session, &ReplaySession::saved, this, [this](const QString&, qint64 durationMs) { tellSaved(durationMs); });
    connect(session, &ReplaySession::nothingToSave, this, &ReplayControls::tellNothingToSave);
    connect(session, &ReplaySession::saveFailed, this, &ReplayControls::tellFailed);
    connect(session, &ReplaySession::switchedOff, this, [this] {
        // Blocking toggled keeps enabledChanged from going back to the session, but it also skips
        // the slot's other work. That is why the store and the two dependent widgets are updated
        // by hand below.
        const QSignalBlocker quiet(m_switch); // the session is off already
        m_switch->setChecked(false);
        replaySettings::setEnabled(false);
        m_seconds->setEnabled(false);
        m_earlyStart->setEnabled(false);
        tellSwitchedOff();
    });
    // runningChanged was not yet connected when the session was enabled above, so a start at that
    // moment would otherwise go unseen.
    setRunning(session->isRunning());
}

// Display only: it does not start or stop the ring. A disabled button emits no clicked, so the
// menu sends no saveClicked while the ring is stopped.
void ReplayControls::setRunning(bool running)
{
    m_sign->setVisible(running);
    m_saveButton->setEnabled(running);
}

// A newer notice replaces the text and restarts the timer: one that comes 2000 ms after another
// keeps the label up for 5000 ms in all.
void ReplayControls::showNotice(const QString& text)
{
    m_notice->setText(text);
    // The size must follow the new text before the label is centred by its width. In an area of
    // 1280 x 720, a notice 400 wide lands at x 440, y 60. A later resize does not move it.
    m_notice->adjustSize();
    const QWidget* area = m_notice->parentWidget();
    m_notice->move((area->width() - m_notice->width()) / 2, area->height() / 12);
    m_notice->raise();
    m_notice->show();
    m_noticeTimer->start(kNoticeMs);
}

QString ReplayControls::savedText(qint64 durationMs)
{
    // Rounds to the nearest second, but never below 1: 1499 ms gives 1, 1500 gives 2, and 200
    // would give 0 and is told as 1.
    return tr("Saved the last %1 s").arg(std::max<qint64>(1, (durationMs + 500) / 1000));
}

QString ReplayControls::nothingText(bool sinceLastSave)
{
    return sinceLastSave ? tr("Nothing new since the last save (hold Shift to save the whole replay again)")
                         : tr("Nothing to save yet: the replay holds no picture");
}

QString ReplayControls::switchedOffText()
{
    return tr("The computer cannot keep up with the instant replay: it is switched off");
}

QString ReplayControls::failedText(const QString& path, bool folderRefused)
{
    // path names the clip, so its file name is cut off; only the first of the two texts shows the
    // folder.
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    return folderRefused
               ? tr("The replay could not be saved in %1 (the folder is missing or cannot be written to); nothing was saved")
                     .arg(folder)
               : tr("The replay could not be written (the disk is full or cannot be written to); nothing was saved");
}

void ReplayControls::tellSaved(qint64 durationMs) { showNotice(savedText(durationMs)); }

void ReplayControls::tellNothingToSave(bool sinceLastSave) { showNotice(nothingText(sinceLastSave)); }

void ReplayControls::tellSwitchedOff() { showNotice(switchedOffText()); }

// The folder is blamed only when the Move step failed with one of the three codes below. A Move
// that failed with AVERROR(ENOSPC), or an error in another step, gets the disk's text.
void ReplayControls::tellFailed(const ReplayClip::Result& result)
{
    // The folder is gone or not ours to write; anything else is the disk refusing the bytes.
    const bool folderRefused = result.error == ReplayClip::Error::Move &&
                               (result.code == AVERROR(ENOENT) || result.code == AVERROR(EACCES) ||
                                result.code == AVERROR(EEXIST));
    // The text is made now because result is only borrowed and may be gone when the posted box
    // opens. The box is dropped if this object is destroyed first.
    const QString text = failedText(result.path, folderRefused);
    QTimer::singleShot(0, this, [text] { QMessageBox::warning(nullptr, QString(), text, QMessageBox::Ok); });
}
