// The template processor against a plain merge written straight from its rules: every pass runs
// over the whole text, repairs the escaped brackets first and searches its opener again after
// each value; the article block is cut out of the text the passes leave. Random templates and
// values from fixed seeds; a seed that once showed a difference is kept in the table of cases.
#include "PlainRepair.h"

#include "generator/Make.h"
#include "generator/TagTexts.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace orv::generator;

namespace {

const QString kSentinel = QStringLiteral("###ERROR###");
const QString kAnchor = QStringLiteral("<a name=<<2-/COUNTER/>>></a>");
const QString kVersion = QStringLiteral("2.0.2");
constexpr char16_t kOpenValue = 0xFDD1, kCloseValue = 0xFDD2;

struct Outcome {
    enum Kind { Text, Message, Silent, Error, Runaway };
    Kind kind = Text;
    QString text;  // the merged text or the message
    int number = 0;

    bool operator==(const Outcome& o) const
    {
        return kind == o.kind && text == o.text && number == o.number;
    }
};

QString describe(const Outcome& o)
{
    switch (o.kind) {
    case Outcome::Text: return QStringLiteral("text: ") + o.text;
    case Outcome::Message: return QStringLiteral("message: ") + o.text;
    case Outcome::Silent: return QStringLiteral("silent failure");
    case Outcome::Error: return QStringLiteral("error %1").arg(o.number);
    case Outcome::Runaway: return QStringLiteral("runaway");
    }
    return {};
}

Outcome outcomeOf(const MergeResult& r)
{
    Outcome o;
    switch (r.status) {
    case MergeResult::Status::Ok:
        o.text = r.text;
        break;
    case MergeResult::Status::Reported:
        o.kind = Outcome::Message;
        o.text = r.message;
        break;
    case MergeResult::Status::Silent:
        o.kind = Outcome::Silent;
        break;
    case MergeResult::Status::RuntimeError:
        // The limits that stop a value from growing without end.
        if (r.errorNumber == kErrNestingTooDeep || r.errorNumber == kErrTextTooLong) {
            o.kind = Outcome::Runaway;
        } else {
            o.kind = Outcome::Error;
            o.number = r.errorNumber;
        }
        break;
    }
    return o;
}

// Letter case ignored for ASCII letters only, as the marker search of the processor.
QString asciiUpper(const QString& t)
{
    QString u = t;
    for (QChar& c : u)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return u;
}

// The merge as the rules tell it, step by step, on whole texts.
class Reference {
public:
    Reference(const ScratchPages& db, const TagTable& lingua, const TagTable& personal, int columns)
        : db_(db), lingua_(lingua), personal_(personal), columns_(columns)
    {
    }

    Outcome merge(QString text, const QString& name, int expand)
    {
        Outcome fail;
        const QString tag = generatorTag(kVersion);
        if (!text.contains(tag)
            && (name.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive)
                || name.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))) {
            const qsizetype title = asciiUpper(text).indexOf(QStringLiteral("<TITLE>"));
            if (title >= 0) text.insert(title, tag + QStringLiteral("\r\n"));
        }
        std::vector<int> groups{1, 4};
        if (!personal_.isEmpty()) groups.push_back(5);
        if (name == QStringLiteral("results.htm")) groups.push_back(3);
        for (int g : groups)
            if (!pass(text, g, -1, 0, fail)) return fail;
        if (strip(text) == kSentinel) return {Outcome::Silent, {}, 0};
        if (expand == 0) return {Outcome::Text, strip(text), 0};

        const QString start = QStringLiteral("<BV_START>"), end = QStringLiteral("<BV_END>");
        const QString up = markerText(text);
        const qsizetype s1 = up.indexOf(start), e1 = up.indexOf(end);
        const QString file = QStringLiteral("Il file '") + name + u'\'';
        if (s1 < 0) return {Outcome::Message, file + QStringLiteral(" non contiene il tag ") + start, 0};
        if (up.indexOf(start, s1 + 1) >= 0)
            return {Outcome::Message, file + QStringLiteral(" contiene più di un tag ") + start, 0};
        if (e1 < 0) return {Outcome::Message, file + QStringLiteral(" non contiene il tag ") + end, 0};
        if (up.indexOf(end, e1 + 1) >= 0)
            return {Outcome::Message, file + QStringLiteral(" contiene più di un tag ") + end, 0};
        if (e1 < s1)
            return {Outcome::Message, QStringLiteral("Nel file '") + name + QStringLiteral("' il tag ")
                                          + end + QStringLiteral(" precede il tag ") + start,
                    0};

        const QString item = kAnchor + text.mid(s1 + start.size(), e1 - s1 - start.size());
        const int c = columns_;
        const int w = 100 / std::max(c, 1);
        QString rows;
        for (int n = 1; n <= db_.articoli.rowCount(); ++n) {
            QString it = item;
            if (!pass(it, 2, n - 1, n, fail)) return fail;
            it = strip(it);
            if (it == kSentinel) return {Outcome::Silent, {}, 0};
            if (c > 1) {
                it = QStringLiteral("<table border=0 width=100%><tr><td valign=top>") + it
                     + QStringLiteral("</td></tr></table>");
                const int m = (n - 1) % c;
                if (m == 0)
                    it = QStringLiteral("<tr><td valign=top width=%1%>").arg(w) + it + QStringLiteral("</td>");
                else if (m == c - 1)
                    it = QStringLiteral("<td valign=top width=%1%>").arg(100 - w * (c - 1)) + it
                         + QStringLiteral("</td></tr>");
                else
                    it = QStringLiteral("<td valign=top width=%1%>").arg(w) + it + QStringLiteral("</td>");
            }
            rows += it;
        }
        if (c > 1) {
            if (!rows.endsWith(QStringLiteral("</tr>"))) rows += QStringLiteral("</tr>");
            rows = QStringLiteral("<table border=0>") + rows + QStringLiteral("</table>");
        }
        return {Outcome::Text, strip(text.left(s1)) + rows + strip(text.mid(e1 + end.size())), 0};
    }

private:
    // One substitution pass of group g. A catalogue value (a page or article column) goes in
    // between two boundary marks: the processor merges it on its own, so no tag, escaped bracket
    // or block marker is made of it and the text around it. Language and personal texts go in
    // as they are.
    bool pass(QString& t, int g, int row, int counter, Outcome& fail)
    {
        t = repairByRestart(t);
        const QString op = QStringLiteral("<<") + QChar(u'0' + g) + u'-';
        int steps = 0;
        for (qsizetype p = t.indexOf(op); p >= 0;) {
            const qsizetype e = closer(t, p + 4);
            if (e < 0 && regionEnd(t, p) >= 0) {
                // An opener of a value without its ">>" in that value is text.
                p = t.indexOf(op, p + 1);
                continue;
            }
            if (e < 0) {
                fail = {Outcome::Error, {}, int(kErrInvalidCall)};
                return false;
            }
            const QString name = t.mid(p + 4, e - p - 4);
            const std::optional<QString> v =
                isBoundaryFree(name) ? value(g, name, row, counter) : std::nullopt;
            if (!v) {
                p = t.indexOf(op, p + 1);
                continue;
            }
            const bool catalogue = g != 4 && g != 5 && name != QStringLiteral("/COUNTER/");
            t.replace(p, e + 2 - p, catalogue ? QChar(kOpenValue) + *v + QChar(kCloseValue) : *v);
            if (++steps > 20000 || t.size() > 200000) {
                fail = {Outcome::Runaway, {}, 0};
                return false;
            }
            p = t.indexOf(op, v->isEmpty() ? p : p + (catalogue ? 2 : 1));
        }
        // A value inside a value is part of it for the passes after.
        int depth = 0;
        t.removeIf([&depth](QChar c) {
            if (c.unicode() == kOpenValue) return ++depth > 1;
            if (c.unicode() == kCloseValue) return depth-- > 1;
            return false;
        });
        return true;
    }

    static bool isBoundary(QChar c) { return c.unicode() == kOpenValue || c.unicode() == kCloseValue; }
    static bool isBoundaryFree(const QString& s)
    {
        return std::none_of(s.begin(), s.end(), isBoundary);
    }
    static QString strip(QString t)
    {
        t.removeIf(isBoundary);
        return t;
    }
    // The first ">>" from position from that stands beside the opener: not in a value the
    // opener is outside of, nor beyond the end of the value the opener is in.
    static qsizetype closer(const QString& t, qsizetype from)
    {
        int depth = 0;
        for (qsizetype i = from; i + 1 < t.size(); ++i) {
            const char16_t c = t.at(i).unicode();
            if (c == kOpenValue) ++depth;
            else if (c == kCloseValue && --depth < 0) return -1;
            else if (depth == 0 && c == u'>' && t.at(i + 1) == u'>') return i;
        }
        return -1;
    }

    // The end of the innermost value holding position p, or -1 outside every value.
    static qsizetype regionEnd(const QString& t, qsizetype p)
    {
        int depth = 0;
        for (qsizetype i = p; i < t.size(); ++i) {
            const char16_t c = t.at(i).unicode();
            if (c == kOpenValue) ++depth;
            else if (c == kCloseValue) {
                if (depth == 0) return i;
                --depth;
            }
        }
        return -1;
    }
    // Upper-cased text with the characters inside catalogue values hidden, where block markers
    // do not count.
    static QString markerText(const QString& t)
    {
        QString u = asciiUpper(t);
        int depth = 0;
        for (QChar& c : u) {
            if (c.unicode() == kOpenValue) ++depth;
            else if (c.unicode() == kCloseValue) --depth;
            else if (depth > 0) c = u' ';
        }
        return u;
    }

    static std::optional<QString> column(const PageTable& table, int row, const QString& name)
    {
        for (int c = 0; c < table.columnCount(); ++c)
            if (table.columns().at(c).compare(name, Qt::CaseInsensitive) == 0)
                return table.value(row, c);
        return std::nullopt;
    }

    std::optional<QString> value(int g, const QString& name, int row, int counter)
    {
        if (name == QStringLiteral("/COUNTER/")) return QString::number(counter);
        const QString tag = QStringLiteral("<<") + QChar(u'0' + g) + u'-' + name + QStringLiteral(">>");
        if (g == 4 || g == 5) {
            const QString* v = (g == 4 ? lingua_ : personal_).find(tag);
            return v ? std::optional<QString>(*v) : std::nullopt;
        }
        if (g == 2) return column(db_.articoli, row, name);
        // The FTP password is never published.
        if (name.compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0) return QString();
        return column(db_.categoria, 0, name);
    }

    const ScratchPages& db_;
    const TagTable& lingua_;
    const TagTable& personal_;
    int columns_;
};

// ---- random cases ------------------------------------------------------------------------------

const QStringList kPageColumns{"a", "b", "c", "d", "nulla", "password"};
const QStringList kArticleColumns{"descrizione", "titolo", "codice"};
const QStringList kLanguage{"x", "y", "z"};
const QStringList kPersonal{"p", "q", "r"};

// Text pieces that are no tag of a known entity.
const QStringList kPlain{
    "testo", " ", "\r\n", "<b>", "</b>", "<TITLE>", "<title>", "<<1-nessuna>>", "<<2-manca>>",
    "<<4-X>>", "<<1-/COUNTER/>>", "<<2-/COUNTER/>>", "<<1-nulla>>", "<<1-password>>",
    "&lt;&lt;", "&gt;&gt;", "&lt;", "&gt;", "%3C%3C", "%3c", "%3E%3e", "%3E", "<&lt;", "&gt;>",
    "<", ">", "<<", ">>", "<<1-", "<<2-", "<<3-", "<<4-", "<<5-", "1-a>>", "4-x>>", "2-codice>>", "-",
    "&", "lt;", "gt;", "<BV_START>", "<bv_end>", "<BV_", "START>", "END>", "###ERROR###",
};

struct Case {
    QString input;
    QString name;
    int expand = 0;
    int columns = 1;
    QStringList page;       // one value per page column; a null string is Null
    QList<QStringList> articles;
    QStringList lingua;     // texts of kLanguage
    QStringList personal;   // texts of kPersonal; empty list: no personal tags
};

class Generator {
public:
    explicit Generator(quint32 seed) : r_(seed) {}

    Case make()
    {
        Case c;
        static const QStringList names{"modello1.htm", "results.htm", "cart.js"};
        c.name = names.at(pick(3));
        c.expand = pick(10) < 7 ? -1 : 0;
        c.columns = 1 + pick(3);
        for (int i = 0; i < kPageColumns.size(); ++i)
            c.page << (i == 4 || pick(8) == 0 ? QString() : value(1, i));
        for (int n = pick(4); n > 0; --n) {
            QStringList row;
            for (int i = 0; i < kArticleColumns.size(); ++i) row << value(2, i);
            c.articles << row;
        }
        for (int i = 0; i < kLanguage.size(); ++i) c.lingua << value(4, i);
        if (pick(5) != 0)
            for (int i = 0; i < kPersonal.size(); ++i) c.personal << value(5, i);

        QStringList parts;
        for (int n = 3 + pick(20); n > 0; --n) parts << piece(0, -1);
        if (c.expand != 0 && pick(8) != 0) {
            // One start marker before one end marker, in some letter case.
            static const QStringList starts{"<BV_START>", "<bv_start>", "<Bv_Start>"};
            static const QStringList ends{"<BV_END>", "<bv_end>", "<bV_eNd>"};
            const int s = pick(int(parts.size()) + 1);
            parts.insert(s, starts.at(pick(3)));
            parts.insert(s + 1 + pick(int(parts.size()) - s), ends.at(pick(3)));
        }
        c.input = parts.join(QString());
        return c;
    }

private:
    int pick(int n) { return n <= 1 ? 0 : int(r_.bounded(quint32(n))); }

    // A value of entity i of group g: a few pieces; tags of its own group name only later
    // entities, so no value refers to itself, however indirectly.
    QString value(int g, int i)
    {
        QString v;
        for (int n = pick(5); n > 0; --n) v += piece(g, i);
        return v;
    }

    QString tag(int g, const QString& name) { return QStringLiteral("<<%1-%2>>").arg(g).arg(name); }

    QString piece(int g, int i)
    {
        switch (pick(9)) {
        case 0: case 1: case 2: case 3:
            return kPlain.at(pick(int(kPlain.size())));
        case 4: {  // a page value, sometimes named in another letter case
            const int k = pick(4);
            if (g == 1 && k <= i) return QStringLiteral("testo");
            const QString n = kPageColumns.at(k);
            return tag(pick(4) == 0 ? 3 : 1, pick(3) == 0 ? n.toUpper() : n);
        }
        case 5: {
            const int k = pick(3);
            if (g == 2 && k <= i) return QStringLiteral("testo");
            return tag(2, pick(3) == 0 ? kArticleColumns.at(k).toUpper() : kArticleColumns.at(k));
        }
        case 6: {
            const int k = pick(3);
            if (g == 4 && k <= i) return QStringLiteral("testo");
            return tag(4, kLanguage.at(k));
        }
        case 7: {
            const int k = pick(3);
            if (g == 5 && k <= i) return QStringLiteral("testo");
            return tag(5, kPersonal.at(k));
        }
        default: {  // a tag written with escaped brackets
            static const QStringList open{"&lt;&lt;", "%3C%3c", "<&lt;", "&lt;<"};
            static const QStringList close{"&gt;&gt;", "%3e%3E", ">&gt;", "&gt;>"};
            const int k = pick(4);
            if (g == 1 && k <= i) return QStringLiteral("testo");
            return open.at(pick(4)) + QStringLiteral("1-") + kPageColumns.at(k) + close.at(pick(4));
        }
        }
    }

    QRandomGenerator r_;
};

struct Tables {
    ScratchPages db;
    TagTable lingua, personal;

    explicit Tables(const Case& c)
    {
        db.categoria = PageTable(kPageColumns);
        const int row = db.categoria.addRow();
        for (int i = 0; i < kPageColumns.size(); ++i)
            if (!c.page.at(i).isNull()) db.categoria.set(row, kPageColumns.at(i), c.page.at(i));
        db.articoli = PageTable(kArticleColumns);
        for (const QStringList& a : c.articles) {
            const int r = db.articoli.addRow();
            for (int i = 0; i < kArticleColumns.size(); ++i) db.articoli.set(r, kArticleColumns.at(i), a.at(i));
        }
        for (int i = 0; i < c.lingua.size(); ++i) {
            lingua.openEntry(QStringLiteral("<<4-") + kLanguage.at(i) + QStringLiteral(">>"));
            lingua.currentText() = c.lingua.at(i);
        }
        for (int i = 0; i < c.personal.size(); ++i) {
            personal.openEntry(QStringLiteral("<<5-") + kPersonal.at(i) + QStringLiteral(">>"));
            personal.currentText() = c.personal.at(i);
        }
    }
};

QString show(const Case& c)
{
    QString s = QStringLiteral("input ") + c.input + QStringLiteral(" (") + c.name
                + QStringLiteral(", expand ") + QString::number(c.expand) + QStringLiteral(", ")
                + QString::number(c.columns) + QStringLiteral(" columns)\n");
    for (int i = 0; i < kPageColumns.size(); ++i)
        s += QStringLiteral("  1-") + kPageColumns.at(i) + QStringLiteral(" = ")
             + (c.page.at(i).isNull() ? QStringLiteral("Null") : c.page.at(i)) + u'\n';
    for (const QStringList& a : c.articles) s += QStringLiteral("  article: ") + a.join(QStringLiteral(" | ")) + u'\n';
    for (int i = 0; i < c.lingua.size(); ++i)
        s += QStringLiteral("  4-") + kLanguage.at(i) + QStringLiteral(" = ") + c.lingua.at(i) + u'\n';
    for (int i = 0; i < c.personal.size(); ++i)
        s += QStringLiteral("  5-") + kPersonal.at(i) + QStringLiteral(" = ") + c.personal.at(i) + u'\n';
    return s;
}

// The processor and the reference on one case: empty when they agree.
QString difference(const Case& c)
{
    Tables t(c);
    MergeSettings s;
    s.affiancati = c.columns;
    TemplateProcessor tp(t.db, t.lingua, t.personal, s);
    const Outcome got = outcomeOf(tp.merge(c.input, c.name, c.expand));
    const Outcome want = Reference(t.db, t.lingua, t.personal, c.columns).merge(c.input, c.name, c.expand);
    if (got == want) return {};
    return show(c) + QStringLiteral("processor: ") + describe(got) + QStringLiteral("\nreference: ")
           + describe(want);
}

}  // namespace

class TemplateDifferentialTest : public QObject {
    Q_OBJECT
private slots:
    // Seeds that once showed a difference.
    void knownSeeds_data()
    {
        QTest::addColumn<quint32>("seed");
        // A language or personal text put in by the last pass was repaired all the same.
        for (quint32 seed : {5u, 22u, 23u, 35u}) QTest::addRow("%u", seed) << seed;
        // A language text stood apart from the template text around it; the template text was
        // repaired once instead of before every pass; a later pass took the ">>" of an earlier
        // pass's tag for its own.
        for (quint32 seed : {45u, 47u, 60u, 70u, 75u, 78u, 83u, 93u}) QTest::addRow("%u", seed) << seed;
    }
    void knownSeeds()
    {
        QFETCH(quint32, seed);
        const QString d = difference(Generator(seed).make());
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    void randomCases()
    {
        int differences = 0;
        QString first;
        const quint32 last = qEnvironmentVariableIntValue("DIFF_SEEDS") > 0 ? quint32(qEnvironmentVariableIntValue("DIFF_SEEDS")) : 3000;
        for (quint32 seed = 1; seed <= last; ++seed) {
            const QString d = difference(Generator(seed).make());
            if (d.isEmpty()) continue;
            if (++differences <= 5) first += QStringLiteral("seed %1\n").arg(seed) + d + u'\n';
            if (qEnvironmentVariableIsSet("DIFF_DUMP")) qInfo().noquote() << "seed" << seed << "\n" << d;
        }
        QVERIFY2(differences == 0, qPrintable(QStringLiteral("%1 differences\n").arg(differences) + first));
    }
};

QTEST_GUILESS_MAIN(TemplateDifferentialTest)
#include "template_differential_test.moc"
