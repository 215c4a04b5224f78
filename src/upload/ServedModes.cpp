// What the web server may read of what the upload leaves on the server. The web server is another
// user than the FTP account: it must read every page, picture and list ("r" for others), run every
// script ("r-x") and enter every folder on the way to them ("x" for others, or for the group a host
// serves through). Servers differ in what they make: a umask of 077 stores files 0600 and folders
// 0700, some store a file sent again as a new file with that default, some refuse SITE CHMOD or
// answer 200 and change nothing. Each pass learns what it needs from the first file of each kind
// and gives the permissions where they lack; what cannot be given is named in the end question.
#include "upload/UpdateFTP.h"

#include "upload/RemoteFiles.h"

#include <QDir>
#include <QRegularExpression>

namespace orv::upload {

using orv::ftp::FtpClient;

namespace {

// A name the server could take for options or a pattern is not listed on its own.
bool listable(const QString& name)
{
    static const QRegularExpression unsafe(QStringLiteral("^-|[\\s*?\\[\\]{}~]"));
    return !name.isEmpty() && !name.contains(unsafe);
}

} // namespace

// A file just stored gets the permissions when the listing showed it without them, when it is a
// script (no server makes files executable), when there is no listing to tell, or when the first
// file of its kind in the pass (new, or stored over one the server held) came out unreadable. A
// file not sent gets them only where the listing shows it without them. A server whose files are
// readable thus costs no permission command, one LIST for the first new file and one for the first
// file stored again.
void UploadRun::makeReadable(const QString& name, bool stored, const QString& shownName)
{
    if (account_.serverNT || annullato_ || makeErr_)
        return;
    const int needed = isScript(name) ? 05 : 04;
    int before = -2; // not listed
    if (listed_) {
        const auto it = listed_->constFind(name);
        if (it != listed_->cend())
            before = it->mode;
    }
    const bool lacking = before >= 0 && (before & needed) != needed;
    bool set = lacking;
    if (stored && !lacking) {
        if (isScript(name) || !listed_) {
            set = true;
        } else if (before == -1) {
            set = false; // a listing without permissions: a server without them
        } else {
            // Stored over a file the server held: one listed, or one past the listing's end.
            AfterStore& kind = before >= 0 || askedSizes_.value(name, -1) >= 0 ? replacedFiles_ : newFiles_;
            if (kind == AfterStore::Unknown)
                kind = lookedUp(name);
            set = kind != AfterStore::Readable;
        }
    }
    if (set && !makeErr_ && !annullato_)
        setPermissions(name, permissionsFor(name),
                       folder_ + QLatin1Char('/') + (shownName.isEmpty() ? name : shownName), true);
}

int UploadRun::permissionPlan(const QString& name) const
{
    if (account_.serverNT)
        return 0;
    const int needed = isScript(name) ? 05 : 04;
    int before = -2;
    if (listed_) {
        const auto it = listed_->constFind(name);
        if (it != listed_->cend())
            before = it->mode;
    }
    if ((before >= 0 && (before & needed) != needed) || isScript(name) || !listed_)
        return 1;
    if (before == -1)
        return 0;
    const AfterStore kind = before >= 0 || askedSizes_.value(name, -1) >= 0 ? replacedFiles_ : newFiles_;
    if (kind == AfterStore::Unknown)
        return listable(name) ? -1 : 1;
    return kind == AfterStore::Readable ? 0 : 1;
}

// What a store left of the file just stored, by a LIST of it; Unknown for a name that is not
// looked up. Refused or not found, it counts as unreadable.
UploadRun::AfterStore UploadRun::lookedUp(const QString& name)
{
    if (!listable(name))
        return AfterStore::Unknown;
    const int mode = listedMode(name);
    if (mode == -1)
        return AfterStore::Readable; // a listing without permissions: a server without them
    return mode >= 0 && (mode & 04) ? AfterStore::Readable : AfterStore::Unreadable;
}

int UploadRun::listedMode(const QString& name)
{
    int mode = -2;
    const QString below = QLatin1Char('/') + name;
    const auto c = connect(&ftp_, &FtpClient::listLine, this, [&](const QString& line) {
        const orv::ftp::ListedFile f = orv::ftp::ParseListedFile(line);
        if (f.name == name || f.name.endsWith(below))
            mode = f.mode;
    });
    ftp_.listFolder(name);
    const Outcome o = wait();
    disconnect(c);
    if (!o.ok() && !ftp_.connected() && !annullato_)
        failure(Cartella, o, QStringLiteral("nel controllo dei permessi del file ") + name);
    return o.ok() ? mode : -2;
}

// SITE chmod; a refusal is kept for the end question, and once the server refused before any was
// accepted, it is asked no more. The first change accepted for a file is looked at: a server
// that answers 200 and changes nothing is asked no more either, and what it left is named.
bool UploadRun::setPermissions(const QString& name, const QString& mode, const QString& shown, bool file)
{
    if (chmodIgnored_ || (!permissionRefusal_.isEmpty() && !permissionsWork_)) {
        notReadable(shown);
        return false;
    }
    ftp_.sendCommand(QStringLiteral("SITE chmod ") + mode + QLatin1Char(' ') + name);
    const Outcome o = wait();
    if (annullato_)
        return false;
    if (!o.ok()) {
        if (!ftp_.connected())
            failure(Aggiornato, o, QStringLiteral("nell'impostazione dei permessi di ") + shown);
        else
            permissionRefused(shown, o);
        return false;
    }
    if (file && !chmodLookedAt_ && listable(name)) {
        chmodLookedAt_ = true;
        const int wanted = mode.toInt(nullptr, 8);
        const int after = listedMode(name);
        if (after >= 0 && (after & wanted) != wanted) {
            chmodIgnored_ = true;
            const QString left = serverReply(o) + QStringLiteral(", ma i permessi sono rimasti ")
                                 + QString::number(after, 8);
            if (permissionRefusal_.isEmpty())
                permissionRefusal_ = left;
            notReadable(shown);
            note(QStringLiteral("Permessi di ") + shown + QStringLiteral(" non cambiati (") + left
                 + QStringLiteral("): il server web potrebbe non poterlo leggere."));
            return false;
        }
    }
    permissionsWork_ = true;
    return true;
}

void UploadRun::permissionRefused(const QString& shown, const Outcome& o)
{
    notReadable(shown);
    if (permissionRefusal_.isEmpty())
        permissionRefusal_ = serverReply(o);
    note(QStringLiteral("Permessi di ") + shown + QStringLiteral(" non impostati (") + serverReply(o)
         + QStringLiteral("): il server web potrebbe non poterlo leggere."));
}

void UploadRun::notReadable(const QString& shown)
{
    if (!unreadable_.contains(shown))
        unreadable_ << shown;
}

// A remote folder as normalised in the rows ("." the login folder), as an absolute path
// without "." and ".." parts; empty when it cannot be told.
QString UploadRun::absoluteFolder(const QString& folder) const
{
    if (folder.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(folder);
    if (!cartellaLogin_.startsWith(QLatin1Char('/')))
        return {};
    return QDir::cleanPath(cartellaLogin_ + QLatin1Char('/') + folder);
}

// An existing public_html at 0700 serves nothing, whatever its files allow. The folders below the
// login folder (or from the root, for a folder outside it) are looked up in their parent's
// listing, each parent listed once per upload; one that neither others nor the group may enter
// gets 755. A host may serve through the group: 0750 is left as it is.
void UploadRun::openFolderToWebServer()
{
    if (account_.serverNT)
        return;
    const QString target = absoluteFolder(folder_);
    QString parent = cartellaLogin_;
    QString below = PercorsoRelativo(cartellaLogin_, target);
    if (!target.startsWith(QLatin1Char('/')))
        return;
    if (below == target) {
        parent = QStringLiteral("/");
        below = target.mid(1);
    }
    for (const QString& part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..") || makeErr_ || annullato_)
            return;
        const QString path = parent.endsWith(QLatin1Char('/')) ? parent + part : parent + QLatin1Char('/') + part;
        const int mode = folderMode(parent, part);
        if (mode >= 0 && (mode & 011) == 0
            && setPermissions(path, QStringLiteral("755"), path + QLatin1Char('/'), false))
            folderModes_[parent][part] = 0755;
        parent = path;
    }
}

// The permissions of the folder name in parent as listed; -1 when they cannot be told.
int UploadRun::folderMode(const QString& parent, const QString& name)
{
    auto it = folderModes_.find(parent);
    if (it == folderModes_.end()) {
        QHash<QString, int> modes;
        if (listable(parent)) {
            const auto c = connect(&ftp_, &FtpClient::listLine, this, [&modes](const QString& line) {
                const orv::ftp::ListEntry e = orv::ftp::ParseListLine(line);
                if (e.kind == orv::ftp::ListEntry::Folder)
                    modes.insert(e.name, e.mode);
            });
            ftp_.listFolder(parent);
            const Outcome o = wait();
            disconnect(c);
            if (!o.ok() && !ftp_.connected() && !annullato_)
                failure(Cartella, o, QStringLiteral("nell'elenco dei file della cartella ") + parent);
        }
        it = folderModes_.insert(parent, modes);
    }
    return it->value(name, -1);
}

// A listing read whole that shows none of the files the rows say were sent to this folder: a
// server that lists nothing (LIST denied answers an empty list) would have the whole site sent
// again on every upload, as if the folder had been emptied. One file of the rows decides: gone
// (550 to MDTM), the folder was emptied and the listing holds; otherwise the listing counts as
// one that could not be read.
void UploadRun::confirmListing(const std::vector<Candidate>& candidates, const QStringList& files)
{
    if (!listed_ || !listingWhole_)
        return;
    QString asked;
    for (const Candidate& c : candidates) {
        const QString& name = files.at(c.index);
        if (!c.recorded || isScriptData(name))
            continue;
        if (listed_->contains(name))
            return;
        if (asked.isEmpty() && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')))
            asked = name;
    }
    if (asked.isEmpty())
        return;
    ftp_.sendCommand(QStringLiteral("MDTM ") + asked);
    const Outcome o = wait();
    if (annullato_)
        return;
    if (!o.ok() && !ftp_.connected()) {
        failure(Cartella, o, QStringLiteral("nel controllo del file ") + asked);
        return;
    }
    if (o.result == 20550)
        return;
    listed_.reset();
    if (!inviaTutti_)
        unchecked_ << QStringLiteral("cartella ") + folder_
                          + QStringLiteral(": l'elenco dei file non mostra nessuno dei file inviati");
    note(QStringLiteral("Elenco dei file della cartella ") + folder_
         + QStringLiteral(" sul server senza nessuno dei file inviati, che il server dice presenti: i file "
                          "da inviare sono decisi solo dal registro dei file inviati."));
}

} // namespace orv::upload
