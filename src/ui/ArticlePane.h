#pragma once
// The article's fields and its picture buttons, as the articles tab shows them under the grid:
// code, titles, description, prices, flags, stock, the names of its variant sets and its three
// pictures. The fields, their typing rules and bindings to the article cursor live here.
#include <QString>

#include <array>

class FieldBinder;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVariant;
class QWidget;

class ArticlePane {
public:
    // The names of the current article's variant sets.
    void AggiornaVarianti();

    // txtArticoli(0..9); (3) descrizione and (5) note are several lines
    std::array<QWidget*, 10> txtArticoli{};
    std::array<QCheckBox*, 6> chkArticoli{};
    std::array<QLineEdit*, 3> txtVariante{};
    std::array<QLabel*, 3> imgArticolo{};

    // What the customer pays for a typed price, as the shop's pages work it out: the department's
    // VAT added and the department's and the shop's discounts applied. Empty when the text is no
    // price or no department is shown.
    static QString customerPriceText(const QString& typed);

protected:
    ArticlePane() = default;
    virtual ~ArticlePane() = default;

    QWidget* buildArticleFieldsPane(QWidget* parent);
    void installArticleRules();
    void nameArticleFields();
    void bindArticles(FieldBinder& a);
    // The current article's pictures and variant names.
    void showArticle();

    FieldBinder* articleFields_ = nullptr;  // while a catalogue is open

    // What the pane asks of the window around it.
    virtual QToolButton* commandButton(int code, QWidget* parent) = 0;
    virtual void showPicture(QLabel* target, const QVariant& file, const QString& clearKey) = 0;
};
