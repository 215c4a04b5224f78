#pragma once
// The working folders: the local folders into which the build writes the pages and the scripts
// and from which the upload sends them. On OK each existing folder takes effect at once
// (CartellaSito, CartellaScript) and is recorded in the settings (settingChanged) unless it was
// left as it came; Annulla changes nothing.
#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class frmBrowse : public QDialog {
    Q_OBJECT
public:
    explicit frmBrowse(QWidget* parent = nullptr);

    std::array<QLineEdit*, 2> txtCart{};       // pages, scripts
    std::array<QToolButton*, 2> cmdCart{};     // folder chooser
    std::array<QToolButton*, 2> cmdCartReset{}; // back to the catalogue's own folder
    QCheckBox* chkReset;
    QPushButton *cmdOK, *cmdAnnulla, *cmdHelp;

signals:
    // The settings field of folder i (0 pages, 1 scripts) is to become value ("" the default).
    void settingChanged(int i, const QString& value);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The mark of each field: "2" untouched, "1" reset, "" changed by the person.
    std::array<QString, 2> mark_{QStringLiteral("2"), QStringLiteral("2")};
    bool resetting_ = false;

    void browse(int i);
    void reset(int i);
    void changed(int i);
    void ok();
};
