/*
 * Keeps the display and the system awake through the calling thread's execution state.
 * setInhibited drops repeated values; apply sets the state and records the method at once, with no
 * answer to wait for.
 */
#include "app/ScreenSaverInhibitor.h"

#include <windows.h>

// Windows keeps the display on for the thread that asks; the window's thread is the main one.
struct ScreenSaverInhibitor::Private {
    Method method = Method::None;
};

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent, const QString&)
    : QObject(parent)
    , d(new Private)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // The state belongs to the thread, not to this object, so a remaining hold must be cleared
    // here.
    if (d->method != Method::None)
        SetThreadExecutionState(ES_CONTINUOUS);
}

ScreenSaverInhibitor::Method ScreenSaverInhibitor::method() const { return d->method; }

const char* ScreenSaverInhibitor::toString(Method m)
{
    return m == Method::System ? "system" : m == Method::None ? "none" : "?";
}

void ScreenSaverInhibitor::setInhibited(bool on)
{
    if (on == m_wanted)
        return;
    m_wanted = on;
    apply();
}

void ScreenSaverInhibitor::apply()
{
    // ES_CONTINUOUS makes the flags last until the next such call; given alone, it clears them.
    SetThreadExecutionState(m_wanted ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
    d->method = m_wanted ? Method::System : Method::None;
    emit methodChanged(d->method);
}
