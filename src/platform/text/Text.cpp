#include "platform/text/Text.h"

#include <QFile>
#include <QSaveFile>

namespace orv::text {

bool isValidUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }
bool hasUtf8Bom(const QByteArray& bytes) { return bytes.startsWith("\xEF\xBB\xBF"); }
QString decodeWindows1252(const QByteArray& bytes) { return QString::fromLatin1(bytes); }
int windows1252Byte(char32_t cp) { return cp < 256 ? int(cp) : -1; }

Decoded decode(const QByteArray& bytes)
{
    Decoded d;
    if (isValidUtf8(bytes)) {
        d.hadBom = hasUtf8Bom(bytes);
        d.text = QString::fromUtf8(d.hadBom ? bytes.mid(3) : bytes);
    } else {
        d.encoding = Encoding::Windows1252;
        d.text = decodeWindows1252(bytes);
    }
    return d;
}

Encoded encode(const QString& text, Encoding encoding, Unmappable, bool utf8Bom)
{
    Encoded e;
    e.bytes = encoding == Encoding::Utf8 ? text.toUtf8() : text.toLatin1();
    if (utf8Bom && encoding == Encoding::Utf8) e.bytes.prepend("\xEF\xBB\xBF");
    return e;
}

std::optional<QByteArray> readBytes(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    return f.readAll();
}

std::optional<Decoded> readTextFile(const QString& path, QString* error)
{
    auto b = readBytes(path, error);
    if (!b) return std::nullopt;
    return decode(*b);
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool writeTextFile(const QString& path, const QString& text, const WriteOptions& o, bool* lossy,
                   QString* error)
{
    auto e = encode(text, o.encoding, o.unmappable, o.utf8Bom);
    if (lossy) *lossy = e.lossy;
    return writeBytes(path, e.bytes, error);
}

WriteResult writeBytesIfChanged(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes) return WriteResult::Unchanged;
    return writeBytes(path, bytes, error) ? WriteResult::Written : WriteResult::Failed;
}

WriteResult writeTextFileIfChanged(const QString& path, const QString& text, const WriteOptions& o,
                                   bool* lossy, QString* error)
{
    auto e = encode(text, o.encoding, o.unmappable, o.utf8Bom);
    if (lossy) *lossy = e.lossy;
    return writeBytesIfChanged(path, e.bytes, error);
}

QStringList splitLines(const QString& text)
{
    QString t = toLf(text);
    if (t.isEmpty()) return {};
    if (t.endsWith('\n')) t.chop(1);
    return t.split('\n');
}

QString toLf(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace('\r', '\n');
    return t;
}

QString toCrLf(const QString& text)
{
    QString t = toLf(text);
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t;
}

QString joinCrLf(const QStringList& lines, bool trailing)
{
    QString s = lines.join(QLatin1String("\r\n"));
    if (trailing && !lines.isEmpty()) s += QLatin1String("\r\n");
    return s;
}

bool equals(const QString& a, const QString& b, Compare c)
{
    return a.compare(b, c == Compare::Text ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

qsizetype indexOf(const QString& h, const QString& n, qsizetype from, Compare c)
{
    return h.indexOf(n, from, c == Compare::Text ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

int inStr(int start, const QString& s1, const QString& s2, Compare c)
{
    if (start < 1) start = 1;
    if (s1.isEmpty() || start > s1.size()) return 0;
    if (s2.isEmpty()) return start;
    return int(indexOf(s1, s2, start - 1, c)) + 1;
}

QString replace(const QString& e, const QString& f, const QString& r, int start, int count,
                Compare c)
{
    QString s = e.mid(qMax(start, 1) - 1);
    if (f.isEmpty()) return s;
    QString out;
    qsizetype pos = 0;
    int done = 0;
    while (count < 0 || done < count) {
        qsizetype i = indexOf(s, f, pos, c);
        if (i < 0) break;
        out += s.mid(pos, i - pos) + r;
        pos = i + f.size();
        ++done;
    }
    return out + s.mid(pos);
}

QString replaceText(const QString& e, const QString& f, const QString& r)
{
    return replace(e, f, r, 1, -1, Compare::Text);
}

} // namespace orv::text
