// The export folder as the window saves into it: the chosen folder, or the Documents folder
// when the chosen one is gone or is a file, in which case the user is told once per start, in a
// bar across the window, which folder is used instead and why. Main thread; a child of the
// window, which owns it.
#pragma once

#include "settings/AppSetting.h"

#include <QObject>
#include <QString>

class ExportFolderNotice : public QObject {
    Q_OBJECT
public:
    explicit ExportFolderNotice(QObject* parent);

    // The folder to save into now (chosen anew each call: a folder chosen or plugged in
    // meanwhile counts at once). A fallback folder is made when missing, so that the save has
    // somewhere to go; the first fallback of this start shows the bar.
    QString folder();

    // The message's text for a fallback choice, in the user's language.
    static QString messageFor(const ExportFolderChoice& choice);

    bool hasTold() const { return m_told; }

private:
    bool m_told = false;
};
