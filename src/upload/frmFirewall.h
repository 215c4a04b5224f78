#pragma once
// The advanced FTP settings of the catalogue (firewall.net): passive or active data connections,
// the firewall, the server's FTP port, the reconnection between the two passes of an upload and
// how many connections send files at once.
// The firewall password goes to the keyring, never into the file. Also whether only an encrypted
// connection (FTP over TLS) may be made, and whether the last one was.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class frmFirewall : public QDialog {
    Q_OBJECT
public:
    explicit frmFirewall(const QString& catalogueFolder, QWidget* parent = nullptr);

    QRadioButton* optConn[2];
    QCheckBox *chkDisc, *chkTLS;
    QLabel* lblCifratura; // how the last connection to the catalogue's server was protected
    QPushButton* cmdCertificato; // forgets the certificate accepted for the server
    QLineEdit *txtHost, *txtPort, *txtUsername, *txtPassword, *txtFTPport;
    QComboBox* cboType;
    QSpinBox* spnConnessioni; // connections that send files at once
    QPushButton *cmdOK, *cmdAnnulla, *cmdReset, *cmdHelp;

private:
    void load();
    void ok();
    void reset();
    void forgetCertificate();

    QString catalogue_;
    QString host_; // the catalogue's server, as the upload names it
    int ftpPort_ = 21;
};
