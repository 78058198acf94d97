#include "mainwindow/MainWindow.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zevrin"));
    m_hotkeyStore.reset(hotkeys::createStore());
    m_hotkeys = hotkeys::load(*m_hotkeyStore);
}

MainWindow::~MainWindow() = default;
