// The application's main window: owns every component of the running application.
// Main thread. (Placeholder until the full window lands: a titled window and the hotkey store.)
#pragma once

#include "settings/Hotkeys.h"

#include <QMainWindow>
#include <memory>

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

private:
    std::unique_ptr<QSettings> m_hotkeyStore;
    HotkeyCodes m_hotkeys;
};
