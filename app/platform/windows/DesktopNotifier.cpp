#include "app/DesktopNotifier.h"

// No notification service is used on Windows: the window tells the user itself.
struct DesktopNotifier::Private {
};

DesktopNotifier::DesktopNotifier(QObject* parent, const QString&)
    : QObject(parent)
    , d(new Private)
{
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::recordingSaved(const QString& path) { emit notShown(path); }

void DesktopNotifier::onActionInvoked(uint, const QString&) {}

void DesktopNotifier::onClosed(uint, uint) {}
