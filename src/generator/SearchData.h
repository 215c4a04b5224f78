#pragma once
// The search data of a language: one record per article on the site, for the search script of
// the scripts folder (CGI: comma-separated lines with a header), for the ASP search pages (six
// lines per article) or for the offline JavaScript search of a disc template. No value ever
// breaks its record: line ends inside a field become blanks, and the offline texts are escaped
// for JavaScript strings.
#include "generator/Make.h"
#include "platform/text/Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace orv::generator {

enum class SearchForm {
    Offline,  // search.js (later js6.js) in the site folder
    Asp,      // search.csv with the language suffix in the site folder
    Cgi,      // "search" + site code + ".csv" in the scripts folder
};

// What an article gives to the search data.
struct SearchValues {
    QString page;         // page address, with "#" and the article's number when a page holds several
    QString codice;       // raw texts, without the article's link
    QString titolo;
    QString sottotitolo;
    QString picture;      // picture tag of the third picture with its web address, or empty
    QString words;        // CampoRicerca of code, title, subtitle, description and notes, joined
};

// The picture tag of the search data: "<img border="0" src="address">" with width and height
// when given (width not empty).
QString searchPictureTag(const QString& address, const QString& width, const QString& height);
// The same tag as one CSV field: double quotes doubled and the whole enclosed in double quotes.
QString csvPictureField(const QString& tag);

// "pagina,codice,titolo,sottotitolo,immagine,ricerca": the names of the CGI data's fields, which
// its head line carries before the data's mark (SearchDataFile::writeMarkedHead).
QString cgiSearchHeader();
// What stands between the names and the mark in that head line, and the mark's length: the mark
// is 16 lower-case hexadecimal digits, then CR LF ends the line.
inline constexpr char kSearchMarkField[] = ",marca:";
inline constexpr int kSearchMarkLength = 16;
// The length of the marked head line, CR LF included.
qsizetype markedSearchHeadSize();
// The mark of the marked head line at the start of bytes (the data's first bytes); empty when
// they do not begin with one.
QByteArray searchMarkOfHead(QByteArrayView bytes);
// One CGI line (six comma-separated fields) and CR LF.
QString cgiSearchLine(const SearchValues& v);
// Six ASP lines (page, code, title, subtitle, picture tag, "#" words "#"), each ended by CR LF.
QString aspSearchLines(const SearchValues& v);

// The offline results entry: the results block with the <<3-ric_...>> tags replaced by the
// article's values (page and picture made relative). pictureAsCsv: the picture text in its CSV
// form, as the search data of a CGI run carries it.
QString offlineResultsEntry(const QString& block, const SearchValues& v, bool pictureAsCsv);
// The two lines of item k: searchitem[k]="entry"; and searchwords[k]="#words#"; with CR LF.
QString offlineSearchRecord(qint32 k, const QString& entry, const QString& words);
// The head of the offline file (the search form and the opening of SearchForItems), without the
// line end its write adds.
QString offlineSearchHead(bool anyWord);
// The tail: the matching loop, the results page around the results, the browser test and the
// end of SearchForItems. articoliTrovati is the language text shown before the count; before and
// after are the merged results page around its results block.
QString offlineSearchTail(const QString& articoliTrovati, const QString& before,
                          const QString& after);

// The open search data file of a language. Its bytes are compared, as they come, with those of
// the file already there (or of another file named at the opening), and a temporary file beside
// the target is written only from the first difference on, starting with the equal part; only a
// finished file takes the target's place, by a rename. So an unchanged search data file is
// neither written nor touched, and a cancelled build leaves the old one whole.
class SearchDataFile {
public:
    ~SearchDataFile();
    // path: where the data goes; compareWith: the file its bytes are compared with (path when
    // empty). When they equal that file and it is not path, a file left at path is removed.
    void open(const QString& path, text::Encoding encoding, const QString& compareWith = {});
    bool isOpen() const { return open_; }
    // Where the finished file waits for its turn; null: it takes its place at close. failure:
    // how a file that cannot take its place then is reported.
    void stageWith(FileStaging* staging, PlaceFailure failure = PlaceFailure::Ignored)
    {
        staging_ = staging;
        placeFailure_ = failure;
    }
    // Text with its own line ends. Throws BuildError when it cannot be written.
    void write(const QString& text);
    // The CGI head line, first thing written: the names, the mark field and a mark of all that
    // follows the line, so that a word index tells its own data from other data of the same size
    // on a few bytes. It is written with the old file's mark, so that unchanged data stays equal
    // to it; a file written anew gets the mark of its content at close.
    void writeMarkedHead();
    // Puts the file in place when it differs; a failure is ignored. True when path was written.
    bool close();
    // After close: true when the file at path holds the data (written, or equal already).
    bool inPlace() const { return inPlace_; }
    // Drops what was written; the old file stays.
    void discard();
    // The bytes of the data so far.
    qint64 position();
    // The file the data is compared with (it stays in place until close).
    const QString& oldPath() const { return oldPath_; }
    // Writes again size bytes of that file from offset from; false, with nothing written, when
    // they cannot be read. Throws BuildError when they cannot be written.
    bool copyFromOld(qint64 from, qint64 size);
    // Drops what was written after position to (a position() of this file). Throws BuildError
    // when the file cannot be cut.
    void rewind(qint64 to);

private:
    void flush();
    bool setMark();
    void put(const QByteArray& bytes);
    void diverge();
    QString target_;
    QString oldPath_;
    QFile old_;           // the file compared with, read as far as the data is equal
    QFile file_;          // the temporary file, from the first difference on
    qint64 equal_ = 0;    // bytes equal to the old file so far
    bool open_ = false;
    bool differs_ = false;
    bool inPlace_ = false;
    text::Encoding encoding_ = text::Encoding::Utf8;
    QString pending_;
    FileStaging* staging_ = nullptr;
    PlaceFailure placeFailure_ = PlaceFailure::Ignored;
    qint64 markAt_ = -1;  // where the head's mark stands in the file, -1 without one
};

} // namespace orv::generator
