// The hover image button: which picture lies over it when the mouse enters, presses and
// releases, for every name of its table and for the cases where nothing may change.
#include "SanitizedBuild.h"
#include "mainwindow/BtnHover.h"

#include <QtTest>

namespace {

// Builds the full style text, since the tests compare whole strings and even a moved space would
// fail. For "status3_exit_hover.png" the result is "background-color:transparent; border-image:
// url(:/images/status3_exit_hover.png);".
QString overlayStyle(const QString& image)
{
    return QStringLiteral("background-color:transparent; border-image: url(:/images/") + image + QStringLiteral(");");
}

void enter(QWidget* w)
{
    // sendEvent delivers before it returns, so a test can check the overlay on the next line. The
    // real pointer does not move, and the event may live on the stack.
    QEvent e(QEvent::Enter);
    QCoreApplication::sendEvent(w, &e);
}

void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TestBtnHover : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tableLooks_data();
    void tableLooks();
    void unknownNameShowsEmptyOverlay_data();
    void unknownNameShowsEmptyOverlay();
    void disabledShowsNothing();
    void rightButtonKeepsHoverAndDoesNotClick();
    void clickHandlerRunsBeforeHoverReturns();
    void ownStyleSheetIsNeverTouched();
    void realMouseReachesButtonThroughOverlay();
    void buttonHiddenByClickHandlerTakesOverlayAlong();
    void overlayFollowsSizeOnlyOnNextEntry();

private:
    BtnHover* makeButton(const QString& name, QSize size = QSize(70, 70));
    QWidget* m_top = nullptr;
};

void TestBtnHover::init()
{
    // QtTest calls init and cleanup around every data row too, so no button or overlay state
    // carries over from one row to the next.
    m_top = new QWidget;
    m_top->resize(400, 300);
}

void TestBtnHover::cleanup()
{
    // Deleting the parent also deletes the buttons made by makeButton, which is why no test frees
    // them.
    delete m_top;
    m_top = nullptr;
}

// Makes a visible button owned by m_top. The name is set before any event arrives, because the
// picture is chosen by object name.
BtnHover* TestBtnHover::makeButton(const QString& name, QSize size)
{
    auto* b = new BtnHover(m_top);
    b->setObjectName(name);
    // The offset leaves a free margin: a 70x70 button covers 40 to 109 on both axes, so the point
    // (5, 5) used by the real mouse test lies outside it.
    b->setGeometry(QRect(QPoint(40, 40), size));
    m_top->show();
    // A child added to a parent that is already on screen stays hidden until it is shown itself.
    // That matters when a test makes a second button.
    b->show();
    return b;
}

void TestBtnHover::tableLooks_data()
{
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("pressed");
    // The first column serves as both row tag and object name. "btnGalleryOpen" and
    // "btngalleryopen" differ only in case yet have different pictures, so the spelling here must
    // stay exact.
    const struct { const char* name; const char* hover; const char* pressed; } rows[] = {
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
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.hover) << QString::fromLatin1(r.pressed);
}

void TestBtnHover::tableLooks()
{
    QFETCH(QString, hover);
    QFETCH(QString, pressed);
    // The tag of the current row is the button name, so renaming a row changes what is tested.
    BtnHover* b = makeButton(QString::fromLatin1(QTest::currentDataTag()));
    QWidget* overlay = b->overlay();
    QVERIFY(overlay->isHidden());

    enter(b);
    QVERIFY(overlay->isVisible());
    // The overlay is placed in the button's own coordinates, so the expected geometry is (0, 0,
    // 70, 70) and not the button's position in the window.
    QCOMPARE(overlay->geometry(), b->rect());
    QCOMPARE(overlay->styleSheet(), overlayStyle(hover));

    QTest::mousePress(b, Qt::LeftButton);
    QCOMPARE(overlay->styleSheet(), overlayStyle(pressed));
    QVERIFY(overlay->isVisible());
    // The release happens over the button, so the hover picture comes back instead of the overlay
    // going away.
    QTest::mouseRelease(b, Qt::LeftButton);
    QCOMPARE(overlay->styleSheet(), overlayStyle(hover));

    leave(b);
    QVERIFY(overlay->isHidden());

    // Both pictures exist in the bundle.
    QVERIFY2(!QImage(QStringLiteral(":/images/") + hover).isNull(), qPrintable(hover));
    QVERIFY2(!QImage(QStringLiteral(":/images/") + pressed).isNull(), qPrintable(pressed));
}

void TestBtnHover::unknownNameShowsEmptyOverlay_data()
{
    QTest::addColumn<QString>("name");
    // Names are matched exactly: other spellings have no row.
    QTest::newRow("other") << QStringLiteral("btnOther");
    QTest::newRow("case") << QStringLiteral("btnrecord");
    QTest::newRow("empty") << QString();
}

void TestBtnHover::unknownNameShowsEmptyOverlay()
{
    QFETCH(QString, name);
    BtnHover* b = makeButton(name);
    enter(b);
    // A name without a row still gets its overlay shown; only the style text stays empty, through
    // entry, press and release.
    QVERIFY(b->overlay()->isVisible());
    QCOMPARE(b->overlay()->styleSheet(), QString());
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(b->overlay()->styleSheet(), QString());

    // A renamed button keeps whatever its overlay last showed until a row matches again.
    b->setObjectName(QStringLiteral("btnRecord"));
    enter(b);
    QCOMPARE(b->overlay()->styleSheet(), overlayStyle(QStringLiteral("status3_video_hover.png")));
    // The name loses its row again while the video picture is set. The next leave and entry must
    // neither clear nor replace that style.
    b->setObjectName(name);
    leave(b);
    enter(b);
    QCOMPARE(b->overlay()->styleSheet(), overlayStyle(QStringLiteral("status3_video_hover.png")));
}

void TestBtnHover::disabledShowsNothing()
{
    BtnHover* b = makeButton(QStringLiteral("btnRecord"));
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    b->setEnabled(false);
    enter(b);
    QVERIFY(b->overlay()->isHidden());
    QCOMPARE(b->overlay()->styleSheet(), QString());
    // A disabled button emits no clicked signal, and the press must not bring up the overlay
    // either.
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(b->overlay()->isHidden());
    QCOMPARE(clicked.count(), 0);

    // Enabled again, it lights up as usual.
    b->setEnabled(true);
    enter(b);
    QVERIFY(b->overlay()->isVisible());
}

void TestBtnHover::rightButtonKeepsHoverAndDoesNotClick()
{
    BtnHover* b = makeButton(QStringLiteral("btnCapture"));
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    enter(b);
    const QString hover = overlayStyle(QStringLiteral("status3_photo_hover.png"));
    QTest::mousePress(b, Qt::RightButton);
    QCOMPARE(b->overlay()->styleSheet(), hover);
    // Only the left button may put the button in the down state, so the active picture must not
    // appear here.
    QVERIFY(!b->isDown());
    QTest::mouseRelease(b, Qt::RightButton);
    QCOMPARE(b->overlay()->styleSheet(), hover);
    QCOMPARE(clicked.count(), 0);
    // The left click is the counter-check: it proves that the spy is connected and that the zero
    // above comes from the right button.
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void TestBtnHover::clickHandlerRunsBeforeHoverReturns()
{
    BtnHover* b = makeButton(QStringLiteral("btnExit"));
    QString seenInHandler;
    // Sender and receiver share a thread, so the lambda runs inside mouseClick and the string is
    // filled when that call returns.
    connect(b, &QAbstractButton::clicked, this, [&] { seenInHandler = b->overlay()->styleSheet(); });
    enter(b);
    QTest::mouseClick(b, Qt::LeftButton);
    // Fixes the order on release: clicked goes out while the active picture is still set, and the
    // hover picture returns afterwards. A handler that reads the overlay therefore sees the
    // pressed look.
    QCOMPARE(seenInHandler, overlayStyle(QStringLiteral("status3_exit_active.png")));
    QCOMPARE(b->overlay()->styleSheet(), overlayStyle(QStringLiteral("status3_exit_hover.png")));
}

void TestBtnHover::ownStyleSheetIsNeverTouched()
{
    // The selected capture mode keeps its own look underneath the hover picture.
    BtnHover* b = makeButton(QStringLiteral("btnFHD30"), QSize(165, 33));
    // Written out because its spacing differs from that of overlayStyle; the test compares the
    // text character by character.
    const QString selected = QStringLiteral("background-color: transparent;border-image: url(:/images/status3_FHD30_on.png);");
    b->setStyleSheet(selected);
    enter(b);
    QTest::mousePress(b, Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton);
    leave(b);
    QCOMPARE(b->styleSheet(), selected);
}

void TestBtnHover::realMouseReachesButtonThroughOverlay()
{
    // Through the window system path: the mouse moves in, the overlay appears under it, and the
    // click over the overlay still belongs to the button.
    BtnHover* b = makeButton(QStringLiteral("btnSetting"));
    QVERIFY(QTest::qWaitForWindowExposed(m_top, sanitized::eventMs()));
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QWindow* window = m_top->windowHandle();
    // The button's geometry is relative to the top-level widget, so it is also a window position:
    // (74, 74) for the default size.
    const QPoint inside = b->geometry().center();
    // Start outside the button, so that the next move crosses its edge and produces a real entry
    // wherever the pointer was before.
    QTest::mouseMove(window, QPoint(5, 5));
    QTest::mouseMove(window, inside);
    QTRY_VERIFY(b->overlay()->isVisible());
    // childAt skips children that are transparent for mouse events. A null result with the overlay
    // visible shows that it lets the mouse through to the button.
    QCOMPARE(b->childAt(b->rect().center()), nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inside);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(b->overlay()->styleSheet(), overlayStyle(QStringLiteral("status3_setting_hover.png")));
    QTest::mouseMove(window, QPoint(5, 5));
    QTRY_VERIFY(b->overlay()->isHidden());
}

void TestBtnHover::buttonHiddenByClickHandlerTakesOverlayAlong()
{
    // The sound switch: clicking "on" hides it and shows "off" in its place.
    BtnHover* voice = makeButton(QStringLiteral("btnVoice"));
    BtnHover* mute = makeButton(QStringLiteral("btnMute"));
    // makeButton shows each button and puts both in the same place, so the second one has to be
    // hidden to get the starting state of the switch.
    mute->hide();
    connect(voice, &QAbstractButton::clicked, this, [&] {
        voice->hide();
        mute->show();
    });
    enter(voice);
    QTest::mouseClick(voice, Qt::LeftButton);
    // isVisible is also false when just the parent is hidden, so the overlay need not have been
    // hidden itself.
    QVERIFY(!voice->overlay()->isVisible());
    QVERIFY(mute->isVisible());
    // Appearing on screen is not an entry: the new button has no hover picture until an enter
    // event reaches it.
    QVERIFY(!mute->overlay()->isVisible());
    enter(mute);
    QVERIFY(mute->overlay()->isVisible());
    QCOMPARE(mute->overlay()->styleSheet(), overlayStyle(QStringLiteral("status3_vol_off_hover.png")));
}

void TestBtnHover::overlayFollowsSizeOnlyOnNextEntry()
{
    BtnHover* b = makeButton(QStringLiteral("btnRecord"), QSize(100, 100));
    enter(b);
    QCOMPARE(b->overlay()->size(), QSize(100, 100));
    b->resize(80, 60);
    // Resizing alone leaves the overlay at its old size; the geometry is taken over again on
    // entry, giving 80x60 below.
    QCOMPARE(b->overlay()->size(), QSize(100, 100));
    leave(b);
    enter(b);
    QCOMPARE(b->overlay()->geometry(), QRect(0, 0, 80, 60));
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestBtnHover)
#include "tst_btnhover.moc"
