#include "app/TerminationRequest.h"

// A windowed program on Windows gets no termination signals: the end of a session reaches it
// through its window, as a close. Nothing to watch.
TerminationRequest::TerminationRequest(QObject* parent)
    : QObject(parent)
{
}

TerminationRequest::~TerminationRequest() = default;

void TerminationRequest::onReadable() {}
