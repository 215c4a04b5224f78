#pragma once
// The picture chooser: an external picture (copied into the catalogue's work folder under a new
// name, or reduced to the maximum size and written there as a JPEG) or one already in work.
// Answers the bare name in work, or "" when cancelled or when nothing is to change; the shown
// size is the picture's as it is stored (the frame shows it whole, made smaller if need be).
// A small picture (lists, shop window, department buttons) is fitted to its own maxima.
#include "images/PictureRules.h"

#include <QDialog>
#include <QImage>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabBar;

class frmImmagine : public QDialog {
    Q_OBJECT
public:
    enum Kind { Nothing = 0, External = 1, Reduced = 2, Internal = 3 };
    static constexpr int kFrame = 281;

    explicit frmImmagine(QWidget* parent = nullptr,
                         orv::images::PictureSize size = orv::images::PictureSize::Large);

    // txtParametri: the field's current picture, selected on the internal page.
    void setParametri(const QString& name);
    QString answer() const { return answer_; }
    Kind kind() const { return kind_; }
    QSize shownSize() const;
    orv::images::PictureSize pictureSize() const { return size_; }

    // The external page's folder (the folder list and the file list follow).
    void setFolder(const QString& folder);
    QString folder() const { return folder_; }

    QTabBar* tabSelezione = nullptr;
    std::array<QWidget*, 2> picSelezione{};
    QComboBox* Unita = nullptr;
    QListWidget* Cartella = nullptr;
    QLabel* lblPercorso = nullptr;
    QListWidget* File = nullptr;
    QLineEdit* txtNomeFile = nullptr;
    QPushButton* cmdDesktop = nullptr;
    QCheckBox* chkAdatta = nullptr;
    std::array<QLineEdit*, 2> txtMax{};
    QListWidget* Sito = nullptr;
    QFrame* picImmagine = nullptr;
    QWidget* picSalva = nullptr;
    QLabel* imgImmagine = nullptr;
    QLabel* lblImmagine = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;
    QPushButton* cmdHelp = nullptr;

private:
    void buildWindow();
    void wireWindow();
    void loadSettings();
    void saveSettings();
    void showPage(int index);
    void clickExternal(QListWidgetItem* item);
    void clickInternal(QListWidgetItem* item);
    void enterFolder(QListWidgetItem* item);
    bool pickTyped();  // false when the typed name gave no picture to go on with
    void fitChanged();
    void leaveMax(int index);
    Kind preview();
    QString whyUnreadable(int error) const;  // error: QImageReader::ImageReaderError
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override;
    void reject() override;

    orv::images::PictureSize size_;
    QString work_;
    QString folder_;
    QString selectedName_;
    QString picturePath_;
    Kind kind_ = Nothing;
    QString unreadable_;  // why the picked file gave no picture; empty when it did or none is picked
    QImage loaded_;
    QImage shown_;
    QSize shownSize_;
    std::array<QString, 2> lastValid_;
    QString answer_;
};
