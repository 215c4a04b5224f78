#pragma once
// The copy of one catalogue language's texts onto another, table by table and row by row, inside
// one transaction of the catalogue connection. The caller steps it a few rows at a time, so a
// window stays responsive and can stop it; nothing is written once it has been rolled back.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace orv::db {
class Database;
class Transaction;
}  // namespace orv::db

class LanguageReplication {
public:
    struct Table {
        QString name;
        QString text;   // what the progress label says while this table is copied
        double weight;  // its share of the progress bar
    };

    // from and to are language numbers 1 to 4; all overwrites every column, otherwise only the
    // destination's empty ones are written.
    LanguageReplication(orv::db::Database& db, int from, int to, bool all, QList<Table> tables);
    ~LanguageReplication();

    // Opens the transaction. Throws orv::db::Error when it cannot.
    void begin();
    // Copies up to rows rows of the table in hand; false once every table is done.
    bool step(int rows);
    // Makes the copy permanent. Throws orv::db::Error (the copy is then rolled back).
    void commit();
    // Discards everything copied; later steps write nothing.
    void rollback();
    bool running() const { return transaction_ != nullptr; }

    QString currentText() const;
    double progress() const { return progress_; }

private:
    bool startTable();
    void copyRow(qint64 rowid);

    orv::db::Database& db_;
    int from_;
    int to_;
    bool all_;
    QList<Table> tables_;
    std::unique_ptr<orv::db::Transaction> transaction_;
    int table_ = -1;       // index into tables_ of the table in hand
    QList<qint64> rows_;   // its rows
    int next_ = 0;         // next row to copy
    double stepWeight_ = 0;
    double progress_ = 0;
    QStringList columns_;  // the per-language columns of the table in hand
};
