#include "generator/PageText.h"

#include "generator/ReplaceFromStart.h"
#include "platform/vb/Vb.h"

namespace orv::generator {

QString fieldText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return vb::cstr(value.toDouble());
    case QMetaType::Float:
        return vb::cstr(value.toFloat());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QString CampoHTML(const QVariant& field)
{
    return TestoHTML(fieldText(field));
}

bool ContieneTag(const QString& text)
{
    const qsizetype open = text.indexOf(u'<');
    return open >= 0 && text.indexOf(u'>', open) >= 0;
}

QString TestoHTML(const QString& text)
{
    if (ContieneTag(text)) return text;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("<BR>"));
    return t;
}

QString ConvertiDecimali(const QString& text, const QString& separatoreDecimali)
{
    if (separatoreDecimali.size() != 1) return text;
    QString t = text;
    t.replace(u'.', separatoreDecimali.at(0));
    return t;
}

QString CampoCSV(const QString& text, bool raw)
{
    bool quote = false, comma = false, lineBreak = false;
    for (const QChar c : text) {
        if (c.unicode() > u',') continue;
        if (c == u',') comma = true;
        else if (c == u'"') quote = true;
        else if (c == u'\r' || c == u'\n') lineBreak = true;
    }
    // Most fields hold no quote and no line break: nothing to change inside them.
    if (!quote && !lineBreak) return raw || !comma ? text : u'"' + text + u'"';
    QString t;
    t.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
            t += u' ';
        } else if (c == u'"' && !raw) {
            t += QStringLiteral("\"\"");
        } else {
            t += c;
        }
    }
    if (!raw && (text.contains(u'"') || text.contains(u','))) t = u'"' + t + u'"';
    return t;
}

namespace {

char16_t upperOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80) return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
    return c.toUpper().unicode();
}

// First position at or after from where searched (already upper case) stands, comparing
// character by character in upper case.
qsizetype indexOfUpper(QStringView text, const QString& upperSearched, qsizetype from)
{
    const qsizetype n = text.size(), m = upperSearched.size();
    const QChar first = upperSearched.at(0);
    // An ASCII character other than a letter is the upper case of itself alone.
    const bool onlyItself = first.unicode() < 0x80 && !first.isLetter();
    for (qsizetype i = from; i + m <= n; ++i) {
        if (onlyItself) {
            i = text.indexOf(first, i);
            if (i < 0 || i + m > n) return -1;
        } else if (upperOf(text.at(i)) != first) {
            continue;
        }
        qsizetype k = 1;
        while (k < m && upperOf(text.at(i + k)) == upperSearched.at(k)) ++k;
        if (k == m) return i;
    }
    return -1;
}

QString upper(const QString& s)
{
    QString u = s;
    for (QChar& c : u) c = QChar(upperOf(c));
    return u;
}

} // namespace

QString ReplaceNoCase(const QString& text, const QString& searched, const QString& replacement)
{
    const QString s = upper(searched);
    if (s.isEmpty() || upper(replacement).contains(s)) return text;
    QString t = text;
    // Some searched/replacement pairs would go on for ever (a replacement that forms the
    // searched text again with its neighbours): stop after as many replacements as the text had
    // characters.
    replaceFromStart(
        t, s.size(), replacement,
        [&](QStringView v, qsizetype from) { return indexOfUpper(v, s, from); },
        [&](QStringView v) { return indexOfUpper(v, s, 0) == 0; }, text.size() + 1);
    return t;
}

} // namespace orv::generator
