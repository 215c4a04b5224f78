#pragma once
// The remote folder browser: logs in with the catalogue's FTP account and advanced settings,
// lists the folders of the server, enters them and goes up, and answers the chosen folder as a
// path relative to the login folder (CartellaFTPScelta: ">" and the path, empty when cancelled
// or closed on a failure).
#include "platform/ftp/FtpClient.h"

#include <QDialog>
#include <QIcon>

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

class frmFolderFTP : public QDialog {
    Q_OBJECT
public:
    explicit frmFolderFTP(const QString& catalogueFolder, QWidget* parent = nullptr);
    ~frmFolderFTP() override;

    // More folders than a person can look through: the rest of a listing is counted, not shown.
    static constexpr int kMaxCartelle = 5000;

    std::array<QLineEdit*, 3> txt{}; // host, user name, password (filled by the caller)
    QLineEdit* txtPath;
    QToolButton* cmdUP;
    QListWidget* lstData;
    QWidget* picWait;
    QLabel* lblParziale;  // says that the list shows only part of the folder
    QLineEdit* txtSelFolder;
    QPlainTextEdit* txtLog;
    QPushButton *cmdOK, *cmdQuit, *cmdHelp;
    QTimer* Timer1;
    orv::ftp::FtpClient* Ftp1;

    QString loginFolder() const { return login_; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    enum class Esito { Ok, Negato, Fallito };
    orv::ftp::FtpClient::Outcome waitFTP();
    Esito esito(const orv::ftp::FtpClient::Outcome& o);
    void fail(const orv::ftp::FtpClient::Outcome& o);
    void closeBrowser(int result);
    void setBusy(bool busy);
    void ConnettiFTP();
    void CaricaCartelle();
    void RipristinaCartella();
    bool folderChanged(bool refusalGoesBack);
    void showFolder(bool entered);
    void enterFolder(QListWidgetItem* item);
    void goUp();
    void select(QListWidgetItem* item);
    void addListLine(const QString& line);
    void ok();

    QString catalogue_;
    QIcon folderIcon_, linkIcon_;  // shared by every item: an icon each cost 140 KB
    qint64 folders_ = 0;           // folders of the listing, shown or not
    QString login_, lastGood_;
    bool started_ = false, failed_ = false, closed_ = false;
};
