#pragma once
// A small catalogue opened through the program's own start (MainSession with the recording main
// window), with three languages, departments and articles written through the record cursors, and
// variant sets made through the variant editor's session.
#include "editing/VariantSets.h"
#include "platform/db/RecordCursor.h"
#include "store/Languages.h"
#include "support/CatalogueFixture.h"
#include "support/StoreFixture.h"
#include "support/TestFiles.h"

#include <QMap>
#include <QtTest>

class VariantsFixture {
public:
    StoreFixture f;
    QString folder;

    explicit VariantsFixture(int languages = 3)
    {
        folder = f.makeCatalogue(QStringLiteral("shop"));
        testfiles::writeFile(f.home() + QStringLiteral("/template/T1/modello1.htm"), "<html></html>");
        catalogue_folder::sql(StoreFixture::mdb(folder), QStringLiteral("UPDATE generale SET template='T1'"));
        testfiles::writeFile(f.home() + QStringLiteral("/serverpath.net"), folder.toUtf8());
        f.window.showWindow();
        if (f.window.loadAnswers != QList<int>{1})
            qFatal("the fixture catalogue did not open");
        orv::store::CatalogState& s = state();
        const QStringList names{QStringLiteral("Italiano"), QStringLiteral("Inglese"),
                                QStringLiteral("Tedesco"), QStringLiteral("Francese")};
        for (int n = 1; n <= 4; ++n)
            s.NomiLingue[size_t(n)] = n <= languages ? names[n - 1] : QString();
        orv::store::SalvaLingue();
        orv::store::LeggiLingue();
    }

    static orv::store::CatalogState& state() { return orv::store::catalogState(); }
    orv::db::Database& db() { return *state().dbCatalogo; }
    // Every row of every table, read through the open connection.
    QString dump() { return fixture::tableRows(db()).join(u'\n'); }

    // A top-level department.
    void addDepartment(const QString& id, int order)
    {
        orv::db::RecordCursor c(db(), QStringLiteral("categorie"));
        c.addNew();
        c.setValue(QStringLiteral("ID"), id);
        c.setValue(QStringLiteral("pagina"), id);
        c.setValue(QStringLiteral("genitore"), QStringLiteral("###"));
        c.setValue(QStringLiteral("livello"), 1);
        c.setValue(QStringLiteral("ordinamento"), order);
        c.setValue(QStringLiteral("titolo"), QStringLiteral("Reparto ") + id);
        c.update();
        state().dataCategorie->refresh();
    }

    // An article; values by physical column name.
    qint32 addArticle(const QString& catID, int order, const QMap<QString, QVariant>& values)
    {
        orv::db::RecordCursor c(db(), QStringLiteral("articoli"));
        c.addNew();
        c.setValue(QStringLiteral("catID"), catID);
        c.setValue(QStringLiteral("ordinamento"), order);
        for (auto it = values.begin(); it != values.end(); ++it)
            c.setValue(it.key(), it.value());
        c.update();
        return qint32(db().lastInsertRowId());
    }

    // A set made through the editor in the editing language: name and entries (text, price).
    qint32 addSet(const QString& name, const QList<std::pair<QString, QString>>& entries)
    {
        orv::editing::VariantEditSession session(state(), f.ui, u',');
        session.add();
        session.setName(name);
        for (int i = 0; i < entries.size(); ++i) {
            session.setEntryText(i, entries[i].first);
            session.setPriceText(i, entries[i].second);
        }
        const qint32 id = session.currentId();
        if (!session.confirm())
            qFatal("the fixture set was not saved");
        return id;
    }

    // Names and entry texts of set id in the editing language.
    void translateSet(qint32 id, const QString& name, const QStringList& entries)
    {
        orv::editing::VariantEditSession session(state(), f.ui, u',');
        session.positionBy(QString::number(id));
        session.setName(name);
        for (int i = 0; i < entries.size(); ++i)
            session.setEntryText(i, entries[i]);
        if (!session.confirm())
            qFatal("the fixture translation was not saved");
    }

    // The first column of the first row; "<NULL>" for NULL, "<none>" for no row.
    QString value(const QString& query, const QVariantList& params = {})
    {
        const auto r = db().query(query, params);
        if (r.rows.isEmpty())
            return QStringLiteral("<none>");
        const QVariant v = r.rows.first().value(0);
        return v.isNull() ? QStringLiteral("<NULL>") : v.toString();
    }
};
