#include "settings/IniGuard.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace inifile {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The value as Qt's reader could see it, with more left out than it leaves: quotes, blanks
// and list commas go, escapes are decoded (an unknown one is dropped, as Qt drops it). Any
// element Qt reads as "@Variant(" is then a run of this text.
QByteArray looseValue(const QByteArray& raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '"' || c == ' ' || c == '\t' || c == ',')
            continue;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= raw.size())
            break;
        const char e = raw.at(i);
        switch (e) {
        case 'a': out += '\a'; continue;
        case 'b': out += '\b'; continue;
        case 'f': out += '\f'; continue;
        case 'n': out += '\n'; continue;
        case 'r': out += '\r'; continue;
        case 't': out += '\t'; continue;
        case 'v': out += '\v'; continue;
        case '"': case '?': case '\'': case '\\': out += e; continue;
        default: break;
        }
        if (e == 'x' || isOctal(e)) {
            // Qt reads every digit that follows into one character.
            const bool hex = e == 'x';
            uint32_t code = hex ? 0 : uint32_t(e - '0');
            while (i + 1 < raw.size() && (hex ? isHex(raw.at(i + 1)) : isOctal(raw.at(i + 1)))) {
                const char d = raw.at(++i);
                const uint32_t digit = hex ? uint32_t(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10) : uint32_t(d - '0');
                code = (code * (hex ? 16 : 8) + digit) & 0xffff;
            }
            out += code < 0x80 ? char(code) : '?';
        }
        // Anything else after a backslash (a line break included) is left out.
    }
    return out;
}

} // namespace

int dropSerializedValues(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    file.close();
    // Only a backslash can hide the words from a plain search.
    if (!text.contains("Variant") && !text.contains('\\'))
        return 0;

    QByteArray kept;
    kept.reserve(text.size());
    int dropped = 0;
    int lineNumber = 0;
    for (int at = 0; at < text.size();) {
        // One logical line: a backslash before the break carries it on, as in Qt's reader.
        int end = at;
        while (true) {
            end = text.indexOf('\n', end);
            if (end < 0) {
                end = text.size();
                break;
            }
            int back = end - 1;
            if (back >= at && text.at(back) == '\r')
                --back;
            if (back >= at && text.at(back) == '\\') {
                ++end;
                continue;
            }
            ++end; // the break belongs to the line
            break;
        }
        const QByteArray line = text.mid(at, end - at);
        const int lineStart = ++lineNumber;
        lineNumber += line.count('\n') - (line.endsWith('\n') ? 1 : 0);
        at = end;
        const int equals = line.indexOf('=');
        const QByteArray value = equals < 0 ? line : line.mid(equals + 1);
        if (looseValue(value).contains("@Variant(")) {
            ++dropped;
            qWarning().noquote() << QStringLiteral("settings: %1 line %2 holds a serialized value, which this program never writes: left out")
                                        .arg(path).arg(lineStart);
            continue;
        }
        kept += line;
    }
    if (dropped == 0)
        return 0;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(kept) != kept.size() || !out.commit()) {
        // Unwritable: the store must not read it, so it is moved aside.
        qWarning().noquote() << QStringLiteral("settings: %1 could not be rewritten (%2): set aside").arg(path, out.errorString());
        const QString aside = path + QStringLiteral(".damaged");
        QFile::remove(aside);
        if (!QFile::rename(path, aside) && !QFile::remove(path))
            qWarning().noquote() << QStringLiteral("settings: %1 could not be set aside either").arg(path);
    }
    return dropped;
}

int guardStore(QSettings::Scope scope, const QString& organization, const QString& application)
{
    // The file's place only: QSettings reads a file's sections without turning values into
    // types until one is asked for or written.
    QString path;
    {
        QSettings probe(QSettings::IniFormat, scope, organization, application);
        path = probe.fileName();
    }
    return dropSerializedValues(path);
}

} // namespace inifile
