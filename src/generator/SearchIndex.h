#pragma once
// The word index of a language's CGI search data ("search" + site code + ".idx", beside the
// data): every word of the data's words field with the lines that hold it, so that the search
// script finds a word that most articles hold without reading the whole data. The script takes
// the index only when it fits the data file there (its size, and each line it shows); otherwise
// it reads the data as before, so an index is never needed for a right answer.
//
// Layout (version 1), all offsets in bytes:
//   "bvindice\t1\t<data size>\t<lines>\t<words bytes>\t<lists bytes>\n"
//   the words, sorted by their bytes: "<word>\t<lines holding it>\t<list start>\t<list bytes>\t<form>\n"
//   the lists: per word the lines that hold it (0 is the line after the head line), in form "n"
//   as ascending big-endian 32-bit numbers, in form "b" (a word of many lines) as a bit per
//   line of the data (line k: bit k % 8 of byte k / 8, the lowest bit first)
//   the line table: <lines> + 1 big-endian 32-bit offsets of the data's lines, the last one the
//   end of the data
// A later build keeps the index when both files are as the build before left them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

class QFile;

namespace orv::generator {

class PageFingerprints;

// The index path of a search data path ("search33E.csv" gives "search33E.idx").
QString searchIndexPath(const QString& dataPath);

// The size and mark of the data an index file says it was made from; nullopt when the file is
// missing or is no index of this form.
struct SearchIndexData {
    qint64 size = 0;
    QByteArray mark;
};
std::optional<SearchIndexData> searchIndexData(const QString& indexPath);
// The mark in the head line of CGI search data; empty when it has none.
QByteArray searchDataMark(const QString& dataPath);

enum class SearchIndexResult {
    Written,
    NotIndexable,  // the data is not as the build writes it: no index, the script reads the data
    Failed,        // the data could not be read or the index written
};

// Writes the index of data (an open file) to the file out (a new file), its parts read by up to
// threads threads side by side.
SearchIndexResult writeSearchIndex(QFile& data, const QString& out, int threads = 1);

// The CGI search data files of a build, whose word indexes are made at its end, when the
// languages' memory is free: side by side, each kept when it is the index of its data there.
class SearchIndexes {
public:
    // A data file that took its place (written, or equal already). Safe on any thread.
    void add(const QString& dataPath);
    // Makes the index of each data file that lacks its own and removes one of other data when
    // the data cannot be indexed, with threads threads in all; the indexes there, in the order of
    // their data's paths. With fingerprints, an index is kept when it and its data are as the
    // last build left them, and each index is recorded for the next one.
    QStringList make(int threads, PageFingerprints* fingerprints = nullptr);

private:
    std::mutex mutex_;
    QStringList paths_;
};

} // namespace orv::generator
