// The settings panel's four shortcut rows (change mode, record, snapshot, save replay): their key codes,
// which row waits for a key, and the buttons and badges that show them. Main thread; a member
// of the window, which owns the widgets. It owns the hotkey store (created here, never shared).
#pragma once

#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QSettings;

class HotkeyEditor {
public:
    enum Row { ChangeMode = 0, Record = 1, Snapshot = 2, SaveReplay = 3, kRows = 4 };

    // buttons and badges in row order; the codes are loaded from the store and shown.
    HotkeyEditor(QPushButton* const (&buttons)[kRows], QLabel* const (&badges)[kRows]);
    ~HotkeyEditor();

    int code(Row row) const { return m_code[row]; }
    // The row whose button waits for a key, or -1.
    int waitingRow() const;

    // A click on the row's button: it waits for a key, or stops waiting; the others stop.
    void toggle(Row row);
    // Every row stops waiting.
    void clearWaits();
    // A key for the waiting row: taken unless another row has it already; the code (new or
    // old) is written to the store and the row stops waiting.
    void assign(Row row, int key);

private:
    void show(int row);
    void setWaiting(int row, bool waiting);

    std::unique_ptr<QSettings> m_store;
    QPushButton* m_button[kRows];
    QLabel* m_badge[kRows];
    int m_code[kRows] = {};
    bool m_waiting[kRows] = {};
};
