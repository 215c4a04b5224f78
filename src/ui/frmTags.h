#pragma once
// The personal tags editor: the tags of personal.tag with their names and texts, and whether the
// catalogue's build replaces them. OK writes the file and the switch; a file that cannot be
// written keeps the old one and the dialog open.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class frmTags : public QDialog {
    Q_OBJECT
public:
    explicit frmTags(QWidget* parent = nullptr);

    QListWidget* lstTags = nullptr;
    QPushButton* cmdNuovo = nullptr;
    QPushButton* cmdElimina = nullptr;
    QLineEdit* txtNome = nullptr;
    QPlainTextEdit* txtContenuto = nullptr;
    QCheckBox* chkInterpreta = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;

    // The most tags the build can index.
    static constexpr int MaxTags = 999;

private:
    void selectionChanged();
    void nameChanged();
    void addTag();
    void removeTag();
    bool save();
    int currentSlot() const;

    // Slot 0 holds no tag; removed slots stay and are not written.
    QStringList names_;
    QStringList texts_;
};
