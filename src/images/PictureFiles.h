#pragma once
// Files that enter the catalogue's work folder: written to a hidden temporary file beside the
// target and put in place only when complete, either replacing the target or under a name that
// must still be free (never overwriting a picture that may belong to a record).
#include <QByteArray>
#include <QString>

namespace orv::images {

enum class Placed { Done, Exists, Failed };

class PendingFile {
public:
    // The temporary file is made in folder at once; ok() tells whether that worked.
    explicit PendingFile(const QString& folder);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    QString error() const { return error_; }

    bool write(const QByteArray& data);
    // Copies the bytes of source.
    bool copyFrom(const QString& source);
    // Flushes to the disk and closes; false when the data may not be all there.
    bool finish();

    // Under target only when no file of that name exists (Exists then, the temporary file kept for
    // another name).
    Placed placeNew(const QString& target);
    // Over target, replacing a file there; the new file takes the old one's permissions.
    bool replace(const QString& target);

private:
    bool fail(const QString& what);

    QString path_;
    int fd_ = -1;
    bool placed_ = false;
    QString error_;
};

}  // namespace orv::images
