/*
 * Connects a recording's end and the media scan to what the user sees, and adds its own widgets to
 * a form that is already set up. A saved recording goes from RecordingControl to the notifier, and
 * comes back through notShown to showSavedBar only when the desktop did not show it. The
 * constructor does all the wiring, and the scan's two signals alone then show and hide the label.
 */
#include "mainwindow/DesktopFeedback.h"

#include "app/DesktopNotifier.h"
#include "gallery/SrcMediaManager.h"
#include "mainwindow/NoticeBar.h"
#include "mainwindow/ui_MainWindow.h"
#include "mainwindow/RecordingControl.h"
#include "settings/AppSetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QPushButton* openFolderButton(QWidget* parent)
{
    auto* b = new QPushButton(QCoreApplication::translate("MainWindow", "開啟資料夾"), parent);
    b->setObjectName(QStringLiteral("btnOpenFolder"));
    b->setAccessibleName(b->text());
    b->setToolTip(QCoreApplication::translate("MainWindow", "在檔案管理員中開啟匯出資料夾"));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QPushButton{color: white; background-color: #3c3c3c; border: 1px solid #8a8a8a; border-radius: 3px;"
        " padding: 3px 10px; font-size: 14px;} QPushButton:hover{background-color: #505050;}"));
    // The folder is looked up at each click, so a folder chosen after the button was made is the
    // one opened. It is created first, since the file manager needs an existing folder.
    QObject::connect(b, &QPushButton::clicked, b, [] {
        const QString folder = resolveExportFolder();
        QDir().mkpath(folder);
        openFolderInFileManager(folder);
    });
    return b;
}

// Puts widget into the row that holds neighbour, right after it (before it: before = true).
void insertBeside(QWidget* neighbour, QWidget* widget, bool before)
{
    QWidget* row = neighbour->parentWidget();
    // The search also reaches layouts nested inside other layouts. indexOf finds only direct
    // entries, so the match is the row that really holds neighbour: at index 2, the widget goes to
    // 2 (before) or 3 (after).
    for (QHBoxLayout* layout : row->findChildren<QHBoxLayout*>()) {
        const int at = layout->indexOf(neighbour);
        if (at >= 0) {
            layout->insertWidget(before ? at : at + 1, widget);
            return;
        }
    }
    // No horizontal row holds neighbour: the parent's own box layout takes the widget, at its end
    // if neighbour is not a direct entry there.
    if (auto* layout = qobject_cast<QBoxLayout*>(row->layout())) {
        const int at = layout->indexOf(neighbour);
        layout->insertWidget(at < 0 ? layout->count() : (before ? at : at + 1), widget);
    }
}

} // namespace

DesktopFeedback::DesktopFeedback(Ui_MainWindow& ui, QWidget* over, RecordingControl* recording,
                                 SrcMediaManager* media, QObject* parent)
    : QObject(parent)
    , m_over(over)
{
    m_notifier = new DesktopNotifier(this);
    connect(recording, &RecordingControl::recordingSaved, m_notifier, &DesktopNotifier::recordingSaved);
    connect(m_notifier, &DesktopNotifier::notShown, this, &DesktopFeedback::showSavedBar);

    m_settingsOpen = openFolderButton(ui.btnFolder->parentWidget());
    insertBeside(ui.btnFolder, m_settingsOpen, false);
    m_galleryOpen = openFolderButton(ui.closegallery->parentWidget());
    insertBeside(ui.closegallery, m_galleryOpen, true);

    m_scanning = new QLabel(QCoreApplication::translate("MainWindow", "正在掃描匯出資料夾…"), ui.galleryDstPath->parentWidget());
    m_scanning->setObjectName(QStringLiteral("lblScanning"));
    m_scanning->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 14px; padding: 0 8px;"));
    // Hidden explicitly, so that showing the window does not show the label with it.
    m_scanning->hide();
    insertBeside(ui.galleryDstPath, m_scanning, false);
    connect(media, &SrcMediaManager::sigFolderScaning, m_scanning, &QWidget::show);
    connect(media, &SrcMediaManager::sigFolderScanFinished, m_scanning, &QWidget::hide);
}

void DesktopFeedback::showSavedBar(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Both places are filled by one arg() call, so a file name that itself contains "%2" stays
    // intact.
    auto* bar = new NoticeBar(m_over,
                              QCoreApplication::translate("MainWindow", "錄影已儲存") + QStringLiteral(": ")
                                  + QCoreApplication::translate("MainWindow", "%1 在 %2").arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(folder)),
                              QCoreApplication::translate("MainWindow", "開啟資料夾"), QCoreApplication::translate("MainWindow", "確定"));
    bar->setObjectName(QStringLiteral("savedBar"));
    // The folder is copied into the lambda because path is gone when the user answers. It is the
    // recording's own folder, even if another export folder has been chosen since.
    connect(bar, &NoticeBar::answered, this, [folder](bool open) {
        if (open)
            openFolderInFileManager(folder);
    });
}
