#include "mainwindow/HotkeyEditor.h"

#include "settings/Hotkeys.h"
#include "settings/SettingsWrite.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {

const QString kNormalKeyStyle = QStringLiteral("background:rgb(255, 255, 255);text-align: left;");
const QString kWaitingKeyStyle = QStringLiteral(
    "background:rgb(255, 255, 255);\ntext-align: left;\nborder-color: rgb(85, 170, 255);\n"
    "border-width : 2px;\n border-style: solid;");

// Indexed by Row, so the order must follow that enum or codes are saved under another action's
// key.
constexpr const char* kSettingsKeys[HotkeyEditor::kRows] = {hotkeys::kChangeResolution, hotkeys::kRecord,
                                                             hotkeys::kCapture};

} // namespace

// Only the widget pointers are copied, so the widgets must outlive their use here.
HotkeyEditor::HotkeyEditor(QPushButton* const (&buttons)[kRows], QLabel* const (&badges)[kRows])
    : m_store(hotkeys::createStore())
{
    const HotkeyCodes codes = hotkeys::load(*m_store);
    m_code[ChangeMode] = codes.changeResolution;
    m_code[Record] = codes.record;
    m_code[Snapshot] = codes.capture;
    for (int row = 0; row < kRows; ++row) {
        m_button[row] = buttons[row];
        m_badge[row] = badges[row];
        show(row);
    }
}

HotkeyEditor::~HotkeyEditor() = default;

int HotkeyEditor::waitingRow() const
{
    for (int row = 0; row < kRows; ++row)
        if (m_waiting[row])
            return row;
    return -1;
}

void HotkeyEditor::show(int row)
{
    // The character whose code is the low byte of the stored value.
    const QString text = QString(QChar(static_cast<ushort>(m_code[row] & 0xff)));
    m_button[row]->setText(text);
    m_badge[row]->setText(text);
}

void HotkeyEditor::setWaiting(int row, bool waiting)
{
    m_waiting[row] = waiting;
    m_button[row]->setStyleSheet(waiting ? kWaitingKeyStyle : kNormalKeyStyle);
}

// Visits all rows, which keeps at most one waiting: with Record waiting, a click on Snapshot moves
// the wait there, and a second click on Snapshot leaves none.
void HotkeyEditor::toggle(Row row)
{
    for (int other = 0; other < kRows; ++other)
        setWaiting(other, other == row ? !m_waiting[other] : false);
}

void HotkeyEditor::clearWaits()
{
    for (int row = 0; row < kRows; ++row)
        setWaiting(row, false);
}

void HotkeyEditor::assign(Row row, int key)
{
    // A key already taken by another action is refused; the old key is written again.
    if (key != m_code[(row + 1) % kRows] && key != m_code[(row + 2) % kRows])
        m_code[row] = key;
    m_store->setValue(QString::fromLatin1(kSettingsKeys[row]), m_code[row]);
    // At once, so that a file that refuses it is known now, not silently at the exit.
    settingswrite::syncAndCheck(*m_store);
    show(row);
    setWaiting(row, false);
}
