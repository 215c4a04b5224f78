#pragma once
// The last build's upload list (bvftp.dat of the catalogue folder) as the upload reads it: the
// entries between two "#", compared upper-cased.
#include <QSet>
#include <QString>
#include <QStringList>

namespace orv::upload {

class LastBuildList {
public:
    // Reads the list of the catalogue folder; a missing file is an empty list.
    explicit LastBuildList(const QString& catalogueFolder);

    bool exists() const { return exists_; }
    // Whether "#" + the path + "#" stands in the list, letter case ignored.
    bool names(const QString& fullPath) const;
    // Whether the site may be uploaded as this list tells it: the list was closed by its final "#"
    // (the build finished) and every entry after the first (the scratch database) names a file
    // that lies in the site or the scripts folder, whose files are given. A build killed or
    // cancelled, or a list of another catalogue or other output folders, fails.
    bool fits(const QString& siteFolder, const QStringList& siteFiles, const QString& scriptsFolder,
              const QStringList& scriptsFiles) const;

private:
    QString text_; // upper-cased
    QSet<QString> entries_;
    bool exists_ = false;
};

// The same test on the folders as they are now.
bool uploadListFits(const QString& catalogueFolder, const QString& siteFolder,
                    const QString& scriptsFolder);

} // namespace orv::upload
