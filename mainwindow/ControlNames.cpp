#include "mainwindow/ControlNames.h"

#include "mainwindow/MainWindow.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>

namespace {

QString translated(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// The name of each control by its object name. The texts are marked for translation here and
// translated when they are used.
struct Name {
    const char* object;
    const char* text;
};
const Name kNames[] = {
    {"btnCloseSetting", QT_TRANSLATE_NOOP("MainWindow", "關閉設定")},
    {"btnFolder", QT_TRANSLATE_NOOP("MainWindow", "chooseOutputDir")},
    {"btn_key_changeResolution", QT_TRANSLATE_NOOP("MainWindow", "設定切換模式的按鍵")},
    {"btn_key_recorde", QT_TRANSLATE_NOOP("MainWindow", "設定錄影的按鍵")},
    {"btn_key_capture", QT_TRANSLATE_NOOP("MainWindow", "設定截圖的按鍵")},
    {"btnState1", QT_TRANSLATE_NOOP("MainWindow", "顯示畫面速率")},
    {"btnState2", QT_TRANSLATE_NOOP("MainWindow", "開啟選單")},
    {"btnState3", QT_TRANSLATE_NOOP("MainWindow", "收起選單")},
    {"btnState2_record", QT_TRANSLATE_NOOP("MainWindow", "錄影時間")},
    {"btnHintRecord", QT_TRANSLATE_NOOP("MainWindow", "錄影時間")},
    {"btnState3_fps", QT_TRANSLATE_NOOP("MainWindow", "畫面速率")},
    {"btnFHD60", QT_TRANSLATE_NOOP("MainWindow", "擷取模式 1080p 60 fps")},
    {"btnFHD30", QT_TRANSLATE_NOOP("MainWindow", "擷取模式 1080p 30 fps")},
    {"btnHD60", QT_TRANSLATE_NOOP("MainWindow", "擷取模式 720p 60 fps")},
    {"btnMicMute", QT_TRANSLATE_NOOP("MainWindow", "開啟麥克風")},
    {"btnMicVoice", QT_TRANSLATE_NOOP("MainWindow", "關閉麥克風")},
    {"btnMute", QT_TRANSLATE_NOOP("MainWindow", "開啟聲音")},
    {"btnVoice", QT_TRANSLATE_NOOP("MainWindow", "關閉聲音")},
    {"btnRecord", QT_TRANSLATE_NOOP("MainWindow", "錄影")},
    {"btnCapture", QT_TRANSLATE_NOOP("MainWindow", "截圖")},
    {"btngalleryopen", QT_TRANSLATE_NOOP("MainWindow", "開啟相簿")},
    {"btnSetting", QT_TRANSLATE_NOOP("MainWindow", "設定")},
    {"btnExit", QT_TRANSLATE_NOOP("MainWindow", "結束")},
    {"closegallery", QT_TRANSLATE_NOOP("MainWindow", "關閉相簿")},
    {"btnGalleryOpen", QT_TRANSLATE_NOOP("MainWindow", "開啟相簿")},
    {"btnGalleryClose", QT_TRANSLATE_NOOP("MainWindow", "關閉預覽")},
    {"btnGallery", QT_TRANSLATE_NOOP("MainWindow", "開啟這個檔案")},
    {"BritnessSlider", QT_TRANSLATE_NOOP("MainWindow", "亮度")},
    {"ContrastSlider", QT_TRANSLATE_NOOP("MainWindow", "對比")},
    {"MicVoiceSlider", QT_TRANSLATE_NOOP("MainWindow", "麥克風音量")},
    {"VoiceSlider", QT_TRANSLATE_NOOP("MainWindow", "音量")},
};

QString nameOf(const QString& objectName)
{
    for (const Name& n : kNames)
        if (objectName == QLatin1String(n.object))
            return translated(n.text);
    return QString();
}

void name(QWidget* w)
{
    if (w->accessibleName().isEmpty()) {
        QString text = nameOf(w->objectName());
        if (text.isEmpty())
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text().trimmed();
        if (text.isEmpty())
            return;
        w->setAccessibleName(text);
    }
    if (w->toolTip().isEmpty())
        w->setToolTip(w->accessibleName());
}

// The button a shortcut row's action belongs to, by row.
constexpr const char* kActionButtons[3] = {nullptr, "btnRecord", "btnCapture"};
constexpr const char* kActionTexts[3] = {QT_TRANSLATE_NOOP("MainWindow", "下一個擷取模式"),
                                         QT_TRANSLATE_NOOP("MainWindow", "錄影"),
                                         QT_TRANSLATE_NOOP("MainWindow", "截圖")};

} // namespace

ControlNames::ControlNames(MainWindow* window)
    : QObject(window)
    , m_window(window)
{
    for (int row = 0; row < 3; ++row) {
        auto* action = new QAction(translated(kActionTexts[row]), window);
        action->setObjectName(QStringLiteral("action%1").arg(row));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false);
        connect(action, &QAction::triggered, this, [this, action] {
            // The window's key handling decides, as for a key it gets itself: a row waiting for
            // a key takes it, and a key that was reassigned meanwhile does nothing.
            const QKeySequence key = action->shortcut();
            if (key.isEmpty())
                return;
            // Delivered with the actions off: a key press sent to a widget goes through the
            // shortcuts again, which would bring it back here instead of to the window.
            for (QAction* a : m_actions)
                a->setEnabled(false);
            QKeyEvent press(QEvent::KeyPress, key[0], Qt::NoModifier, key.toString());
            QCoreApplication::sendEvent(m_window, &press);
            for (QAction* a : m_actions)
                a->setEnabled(true);
        });
        window->addAction(action);
        m_actions[row] = action;
    }
    nameControls(window);
    refreshKeys();
    window->installEventFilter(this);
}

void ControlNames::nameControls(QWidget* root)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        name(b);
    for (QAbstractSlider* s : root->findChildren<QAbstractSlider*>())
        name(s);
}

bool ControlNames::eventFilter(QObject* watched, QEvent* event)
{
    // A key may have been reassigned by the press before.
    if (watched == m_window && event->type() == QEvent::KeyRelease)
        refreshKeys();
    return QObject::eventFilter(watched, event);
}

void ControlNames::refreshKeys()
{
    const int codes[3] = {m_window->hotkeyChangeResolution(), m_window->hotkeyRecord(), m_window->hotkeyCapture()};
    for (int row = 0; row < 3; ++row) {
        const QKeySequence key(codes[row]);
        if (m_actions[row]->shortcut() != key)
            m_actions[row]->setShortcut(key);
        const QString keyText = key.toString(QKeySequence::NativeText);
        const QString tip = QStringLiteral("%1 (%2)").arg(m_actions[row]->text(), keyText);
        m_actions[row]->setToolTip(tip);
        if (row == 0) {
            // The mode buttons tell the key that steps through them.
            for (const char* mode : {"btnFHD60", "btnFHD30", "btnHD60"})
                if (auto* b = m_window->findChild<QAbstractButton*>(QLatin1String(mode)))
                    b->setToolTip(QStringLiteral("%1 (%2: %3)").arg(b->accessibleName(), m_actions[0]->text(), keyText));
        } else if (auto* b = m_window->findChild<QAbstractButton*>(QLatin1String(kActionButtons[row]))) {
            b->setToolTip(tip);
        }
    }
}
