/*
 * Builds the article pane and keeps it in step with the article and category cursors of the
 * catalogue state. The form holds ten article fields, six flag boxes, three read-only variant
 * boxes and three picture boxes. showArticle redraws the pictures from the current article row and
 * then refills the variant names. customerPriceText turns a typed net price into the customer's
 * price using the current category's VAT and discount. bindArticles, installArticleRules and
 * nameArticleFields all reach the widgets through the arrays that buildArticleFieldsPane fills, so
 * that method has to run before any of them.
 */
#include "ui/ArticlePane.h"

#include "generator/MakePages.h"
#include "generator/PriceTexts.h"
#include "platform/db/Error.h"
#include "platform/db/RecordCursor.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Vb.h"
#include "store/CatalogState.h"
#include "store/Languages.h"
#include "ui/FieldBinder.h"
#include "ui/PaneParts.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FieldRules.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using namespace orv;
using namespace paneparts;
using store::catalogState;

QWidget* ArticlePane::buildArticleFieldsPane(QWidget* parent)
{
    auto* pane = named(new QWidget(parent), indexed("picArticoli", 1));
    auto* grid = new QGridLayout(pane);
    grid->setContentsMargins(0, 0, 0, 0);
    // Indices 3 (description) and 5 (notes) become multi-line text edits; every other index gets a
    // single-line edit.
    for (int i : {0, 1, 2, 4, 6, 7, 8, 9})
        txtArticoli[size_t(i)] = lineEdit(indexed("txtArticoli", i), pane);
    txtArticoli[3] = textEdit(indexed("txtArticoli", 3), pane);
    txtArticoli[5] = textEdit(indexed("txtArticoli", 5), pane, 2);
    // The price, offer price and weight fields hold numbers, so they are right-aligned; asLine
    // works on all three because they are line edits.
    for (int i : {4, 6, 9})
        asLine(txtArticoli[size_t(i)])->setAlignment(Qt::AlignRight);
    // Prices are typed without VAT: the shop adds the department's rate when it shows them so.
    txtArticoli[4]->setToolTip(QStringLiteral("Prezzo dell'articolo senza IVA"));
    txtArticoli[6]->setToolTip(QStringLiteral("Prezzo di offerta senza IVA"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Codice:"), txtArticoli[0]);
    auto* titles = new QHBoxLayout;
    titles->addWidget(txtArticoli[1], 3);
    titles->addWidget(txtArticoli[2], 2);
    form->addRow(QStringLiteral("Titolo e sottotitolo:"), titles);
    form->addRow(QStringLiteral("Descrizione:"), txtArticoli[3]);
    auto* prices = new QHBoxLayout;
    prices->addWidget(txtArticoli[4]);
    chkArticoli[0] = checkBox(indexed("chkArticoli", 0), QStringLiteral("Offerta"), pane);
    prices->addWidget(chkArticoli[0]);
    prices->addWidget(txtArticoli[6]);
    chkArticoli[1] = checkBox(indexed("chkArticoli", 1), QStringLiteral("Novità"), pane);
    prices->addWidget(chkArticoli[1]);
    form->addRow(QStringLiteral("Prezzo (IVA esclusa):"), prices);
    // Prices are kept without VAT: right under the field, what the customer pays for it (a row of
    // its own, so that no font or window size cuts it; across the labels' column too, so that its
    // length does not widen the form).
    auto* customerPrice = new QLabel(pane);
    // The label has no text when it is built and gets a row of its own that spans the form's full
    // width.
    customerPrice->setObjectName(QStringLiteral("lblPrezzoCliente"));
    customerPrice->setAccessibleName(QStringLiteral("Prezzo al cliente"));
    form->addRow(customerPrice);
    form->addRow(QStringLiteral("Note:"), txtArticoli[5]);
    // The check boxes of the link and of the stock have rows of their own, so that a large font or
    // a narrow window does not push the pictures out of sight.
    form->addRow(QStringLiteral("Link:"), txtArticoli[7]);
    auto* linkKind = new QHBoxLayout;
    chkArticoli[2] = checkBox(indexed("chkArticoli", 2), QStringLiteral("esterno (nuova finestra)"), pane);
    linkKind->addWidget(chkArticoli[2]);
    chkArticoli[3] = checkBox(indexed("chkArticoli", 3), QStringLiteral("PopUp"), pane);
    linkKind->addWidget(chkArticoli[3]);
    linkKind->addStretch();
    form->addRow(QString(), linkKind);
    auto* stock = new QHBoxLayout;
    // Room for a word such as "Disponibile" and for a weight, whatever the font.
    const int em = txtArticoli[8]->fontMetrics().horizontalAdvance(u'M');
    txtArticoli[8]->setMinimumWidth(em * 9);
    txtArticoli[9]->setMinimumWidth(em * 5);
    stock->addWidget(txtArticoli[8], 2);
    stock->addWidget(new QLabel(QStringLiteral("Peso:"), pane));
    stock->addWidget(txtArticoli[9]);
    form->addRow(QStringLiteral("Giacenza:"), stock);
    auto* shown = new QHBoxLayout;
    chkArticoli[4] = checkBox(indexed("chkArticoli", 4), QStringLiteral("In vetrina"), pane);
    shown->addWidget(chkArticoli[4]);
    chkArticoli[5] = checkBox(indexed("chkArticoli", 5), QStringLiteral("Escludi articolo"), pane);
    shown->addWidget(chkArticoli[5]);
    shown->addStretch();
    form->addRow(QString(), shown);
    // Each variant box is read-only and sits beside the command button whose code is at the same
    // index in this array.
    const int variantCodes[] = {30, 31, 34};
    std::array<QToolButton*, 3> variantButtons{};
    auto* variants = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        txtVariante[size_t(i)] = lineEdit(indexed("txtVariante", i), pane);
        txtVariante[size_t(i)]->setReadOnly(true);
        variants->addWidget(txtVariante[size_t(i)], 1);
        variantButtons[size_t(i)] = commandButton(variantCodes[i], pane);
        variants->addWidget(variantButtons[size_t(i)]);
    }
    form->addRow(QStringLiteral("Varianti:"), variants);
    grid->addLayout(form, 0, 0);
    // Tab follows the screen: row by row, left to right.
    QWidget* previous = nullptr;
    // setTabOrder is chained over consecutive pairs of this list, so the list must stay in the
    // order the widgets appear on screen; a widget left out of it keeps Qt's default place in the
    // tab order.
    for (QWidget* next : {txtArticoli[0], txtArticoli[1], txtArticoli[2], txtArticoli[3],
                          txtArticoli[4], static_cast<QWidget*>(chkArticoli[0]), txtArticoli[6],
                          static_cast<QWidget*>(chkArticoli[1]), txtArticoli[5], txtArticoli[7],
                          static_cast<QWidget*>(chkArticoli[2]), static_cast<QWidget*>(chkArticoli[3]),
                          txtArticoli[8], txtArticoli[9], static_cast<QWidget*>(chkArticoli[4]),
                          static_cast<QWidget*>(chkArticoli[5]), static_cast<QWidget*>(txtVariante[0]),
                          static_cast<QWidget*>(variantButtons[0]), static_cast<QWidget*>(txtVariante[1]),
                          static_cast<QWidget*>(variantButtons[1]), static_cast<QWidget*>(txtVariante[2]),
                          static_cast<QWidget*>(variantButtons[2])}) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }

    auto* pictures = new QVBoxLayout;
    const char* const captions[] = {"Immagine 1", "Immagine 2", "Immagine piccola"};
    // setCodes and clearCodes pair with captions by index, giving each picture box one button to
    // set the picture and one to clear it.
    const int setCodes[] = {9, 23, 26};
    const int clearCodes[] = {10, 22, 27};
    for (int i = 0; i < 3; ++i) {
        auto* box = named(new QGroupBox(QString::fromLatin1(captions[i]), pane),
                          indexed("picImmagineArticolo", i));
        auto* bv = new QHBoxLayout(box);
        imgArticolo[size_t(i)] = pictureBox(indexed("imgArticolo", i), box, QSize(72, 54));
        bv->addWidget(imgArticolo[size_t(i)]);
        auto* bb = new QVBoxLayout;
        bb->addWidget(commandButton(setCodes[i], box));
        bb->addWidget(commandButton(clearCodes[i], box));
        bv->addLayout(bb);
        pictures->addWidget(box);
    }
    pictures->addStretch();
    grid->addLayout(pictures, 0, 1);
    grid->setColumnStretch(0, 1);
    return pane;
}

void ArticlePane::showArticle()
{
    store::CatalogState& s = catalogState();
    // h is false when there is no article cursor or it has no current record; each picture is then
    // shown with a null value.
    const bool h = s.dataArticoli && s.dataArticoli->hasRecord();
    const char* const keys[] = {"- immagine0", "- immagine1", "- immagine2"};
    for (int i = 0; i < 3; ++i)
        showPicture(imgArticolo[size_t(i)],
                    h ? s.dataArticoli->value(QStringLiteral("immagine%1").arg(i)) : QVariant(),
                    QString::fromLatin1(keys[i]));
    AggiornaVarianti();
}

void ArticlePane::AggiornaVarianti()
{
    // The boxes are cleared first, so a missing article, a missing options cursor or a failed
    // query leaves them empty and never shows names from the previous article.
    for (QLineEdit* box : txtVariante)
        box->clear();
    store::CatalogState& s = catalogState();
    if (!s.dataArticoli || !s.dataArticoli->hasRecord() || !s.dataOpzioni)
        return;
    // An opzioneN value that does not convert to a number, including NULL, counts as 0, and 0
    // still goes into the query as one of the three IDs.
    std::array<qint64, 3> sets{};
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        sets[size_t(k)] = s.dataArticoli->value(QStringLiteral("opzione%1").arg(k + 1)).toLongLong(&ok);
        if (!ok)
            sets[size_t(k)] = 0;
    }
    // A single query fetches all three sets, and findFirst then places each set's name in its box
    // by index. A db::Error stops the loop, so boxes filled before the error keep their text.
    try {
        store::SelectLingua(QStringLiteral("opzioni"), s.LinguaCorrente,
                            QStringLiteral("WHERE ID=? OR ID=? OR ID=?"), {sets[0], sets[1], sets[2]})
            .applyTo(*s.dataOpzioni);
        s.dataOpzioni->refresh();
        for (int k = 0; k < 3; ++k)
            if (s.dataOpzioni->findFirst(QStringLiteral("ID"), sets[size_t(k)]))
                txtVariante[size_t(k)]->setText(s.dataOpzioni->value(QStringLiteral("nome")).toString());
    } catch (const db::Error&) {
    }
}

QString ArticlePane::customerPriceText(const QString& typed)
{
    store::CatalogState& s = catalogState();
    QVariant number;
    // Returns empty text when the field is blank, is not a number by FieldBinder's parsing, or
    // when there is no current category row.
    if (typed.trimmed().isEmpty() || !FieldBinder::parseNumber(typed, &number) || !s.dataCategorie
        || !s.dataCategorie->hasRecord())
        return {};
    // A NULL or blank category value becomes nullopt rather than 0, so vatFactor and
    // discountFactor receive "no value" and not a rate of zero.
    const auto optional = [](const QVariant& v) -> std::optional<double> {
        if (v.isNull() || v.toString().trimmed().isEmpty())
            return std::nullopt;
        return v.toDouble();
    };
    generator::PriceSettings prices;
    prices.simboloValuta1 = s.SimboloValuta1;
    prices.separatoreMigliaia = s.SeparatoreMigliaia;
    prices.separatoreDecimali = s.SeparatoreDecimali;
    prices.formatoPrezzo1 = s.FormatoPrezzo1;
    generator::ArticlePriceInput in;
    in.prezzo = vb::Currency::fromDouble(number.toDouble());
    in.vatFactor = generator::vatFactor(optional(s.dataCategorie->value(QStringLiteral("iva"))));
    in.discountFactor = generator::discountFactor(optional(s.dataCategorie->value(QStringLiteral("sconto"))),
                                                  generator::readRunSettings(s).scontoNegozio);
    // ivaCompresa set to true makes articlePrices produce a price with VAT included, which is what
    // the label promises.
    in.ivaCompresa = true;
    QString text = QStringLiteral("Prezzo al cliente: ") + generator::articlePrices(in, prices).prezzo;
    // The rate is shown only when there is VAT. A factor of 0.22, for example, becomes 22 after
    // the multiplication and gives "(IVA 22% inclusa)"; trimmed removes any spaces around the text
    // from vb::str.
    if (in.vatFactor > 0)
        text += QStringLiteral(" (IVA ") + vb::str(in.vatFactor * 100.0f).trimmed() + QStringLiteral("% inclusa)");
    return text;
}

// The article's fields bound to `a`.
void ArticlePane::bindArticles(FieldBinder& a)
{
    // The binder is kept as a pointer, so it must live as long as the pane uses it.
    articleFields_ = &a;
    // columns and labels pair with txtArticoli by index: index 5 is the notes and index 6 the
    // offer price, matching the layout.
    const char* const columns[] = {"codice", "titolo", "sottotitolo", "descrizione", "prezzo",
                                   "note", "offertaprezzo", "link", "giacenza", "peso"};
    const char* const labels[] = {"Codice", "Titolo", "Sottotitolo", "Descrizione", "Prezzo",
                                  "Note", "Prezzo in offerta", "Link", "Giacenza", "Peso"};
    for (int i = 0; i < 10; ++i) {
        // asLine tells line edits from text edits, so indices 3 and 5 go through the text-edit
        // overload of bind.
        if (QLineEdit* e = asLine(txtArticoli[size_t(i)]))
            a.bind(e, QString::fromLatin1(columns[i]), QString::fromLatin1(labels[i]));
        else
            a.bind(asText(txtArticoli[size_t(i)]), QString::fromLatin1(columns[i]),
                   QString::fromLatin1(labels[i]));
    }
    // The flags pair with chkArticoli by index: "inelenco" is the "In vetrina" box and
    // "fuoricatalogo" is "Escludi articolo"; each binding uses the box's caption as its label.
    const char* const flags[] = {"offerta", "novita", "linkesterno", "popup", "inelenco", "fuoricatalogo"};
    for (int i = 0; i < 6; ++i)
        a.bind(chkArticoli[size_t(i)], QString::fromLatin1(flags[i]), chkArticoli[size_t(i)]->text());
}

// The typing rules of the article's fields, once for the window's life.
void ArticlePane::installArticleRules()
{
    using namespace fieldrules;
    // Typing rules are installed only on line edits: the description, the notes and the stock
    // field get none here.
    install(asLine(txtArticoli[0]), articleCode());
    install(asLine(txtArticoli[1]), articleTitle());
    install(asLine(txtArticoli[2]), articleSubtitle());
    for (int i : {4, 6, 9})
        install(asLine(txtArticoli[size_t(i)]), articleNumber());
    install(asLine(txtArticoli[7]), articleLink());
}

// The names a screen reader says where a label stands for several fields, or for none.
void ArticlePane::nameArticleFields()
{
    // The names cover fields whose row label is shared or missing: the title and subtitle, the
    // price and offer price, the stock and weight, and the three variant boxes under a single
    // "Varianti:" label.
    accessible::name(txtArticoli[1], QStringLiteral("Titolo"), QStringLiteral("Titolo dell'articolo"));
    accessible::name(txtArticoli[2], QStringLiteral("Sottotitolo"), QStringLiteral("Sottotitolo dell'articolo"));
    accessible::name(txtArticoli[4], QStringLiteral("Prezzo"), QStringLiteral("Prezzo dell'articolo senza IVA"));
    accessible::name(txtArticoli[6], QStringLiteral("Prezzo in offerta"),
                     QStringLiteral("Prezzo di offerta senza IVA"));
    accessible::name(txtArticoli[8], QStringLiteral("Giacenza"), QStringLiteral("Disponibilità dell'articolo"));
    accessible::name(txtArticoli[9], QStringLiteral("Peso"), QStringLiteral("Peso dell'articolo"));
    for (int i = 0; i < 3; ++i)
        accessible::name(txtVariante[size_t(i)], QStringLiteral("Variante %1").arg(i + 1),
                         QStringLiteral("Gruppo di varianti %1 dell'articolo").arg(i + 1));
}
