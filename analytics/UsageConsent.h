// The user's answer to the usage reports and the installation's random id, both kept in the
// general store ("analyticsConsent", "analyticsId"). Main thread (the store is). Nothing is
// reported before the answer is "allowed"; a value the program did not write counts as never
// asked, so the question comes again rather than reports going out on a guess.
#pragma once

#include <QString>

namespace usage {

enum class Consent {
    NotAsked, // no answer yet, or a stored answer or id that is not one the program writes
    Allowed,
    Declined,
};

Consent consent();
// Stores the answer; allowing also makes the id when there is no valid one yet.
void setConsent(bool allowed);

// "analyticsEnabled" of the general store; absent counts as true. False stops every report
// whatever the answer.
bool reportsEnabled();
// Reports go out: enabled and allowed.
bool reportsAllowed();

// The stored id when it is valid; otherwise a new random one, stored. Never derived from the
// machine: an id of an older version (a digest of the network address) is replaced.
QString installationId();
// A UUID of the random kind in its lower-case text form without braces.
bool isValidId(const QString& id);

const char* toString(Consent consent);

} // namespace usage
