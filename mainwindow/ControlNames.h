// Names every button and slider of the window for assistive technology and as a tooltip, and
// gives the three shortcut keys (mode, record, snapshot) QActions, whose keys the buttons'
// tooltips show. Main thread; a child of the window. The actions hand their key to the window's
// own key handling, so a key does what it did, reassigned keys included.
#pragma once

#include <QObject>

class MainWindow;
class QAction;
class QWidget;

class ControlNames : public QObject {
    Q_OBJECT
public:
    explicit ControlNames(MainWindow* window);

    // Mode, record, snapshot.
    QAction* action(int row) const { return m_actions[row]; }

    // Names the buttons and sliders under root that have no name yet (also for widgets
    // made later, such as the gallery's preview).
    static void nameControls(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshKeys();

    MainWindow* m_window;
    QAction* m_actions[3] = {};
};
