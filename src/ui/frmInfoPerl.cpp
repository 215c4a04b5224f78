/*
 * Builds a help dialog in tooltip colours: a bold title band, eight wrapped paragraphs about
 * setting the Perl and Sendmail paths, and an OK button. The text sits in a widget handed to
 * screenfit::scrolling, while OK is added outside it, so the button stays reachable however little
 * room the screen gives.
 */
#include "ui/frmInfoPerl.h"

#include "widgets/ScreenFit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmInfoPerl::frmInfoPerl(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInfoPerl"));
    setWindowTitle(QStringLiteral("Brenvalo - Informazioni sul Perl"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Without auto-fill, the Window colour set below would not be painted behind the labels.
    setAutoFillBackground(true);
    QPalette p = palette();
    // The background and text take the palette's tooltip pair, so the two colours come from the
    // same matched set.
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
    setPalette(p);
    auto* all = new QVBoxLayout(this);
    // The text scrolls where the screen is short of room; OK stays in sight.
    auto* body = new QWidget(this);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(
        QStringLiteral("Impostare i percorsi di Perl e Sendmail (solo per server Unix / Linux)"), body);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("Label1"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The title gets its own filled background in the Base colour, setting it apart from the
    // tooltip-coloured body.
    title->setAutoFillBackground(true);
    QPalette tp = title->palette();
    tp.setColor(QPalette::Window, tp.color(QPalette::Base));
    title->setPalette(tp);
    title->setMargin(4);
    v->addWidget(title);
    const char* const texts[] = {
        "Brenvalo utilizza il linguaggio Perl per il funzionamento dei cataloghi su server Unix / "
        "Linux. Il linguaggio Perl è necessario anche sui server NT / 2000 se si  spunta la casella "
        "\"Usa CGI\".",
        "Se si utilizza un server Unix / Linux è necessario specificare il percorso dell'interprete "
        "Perl e il percorso di Sendmail (su server NT / 2000 invece questo non è necessario, anche "
        "qualora si richieda l'uso di Perl).",
        "Questa operazione è fondamentale per il funzionamento del catalogo: se infatti i parametri "
        "impostati non sono corretti, il catalogo non può funzionare, e al momento di effettuare una "
        "ricerca online o di inviare il modulo di richiesta informazioni sarà restituta una pagina "
        "di errore.",
        "I percorsi dell'interprete Perl e di Sendmail devono essere forniti dal proprio provider; "
        "normalmente queste informazioni sono presenti anche sul sito del provider. Nella scheda "
        "Internet di Brenvalo è possibile selezionare i percorsi dalle caselle a discesa oppure "
        "digitarli manualmente.",
        "Se per qualche ragione non è possibile ottenere queste informazioni dal provider si può "
        "provare come segue (non c'è tuttavia garanzia di successo, e in questa situazione il "
        "consiglio migliore è quello di scegliere un provider più affidabile):",
        "1) Impostare il percorso dell'interprete Perl selezionando la prima opzione dalla "
        "corrispondente casella a discesa, trascurando per ora il percorso di Sendmail; quindi (dopo "
        "aver  correttamente compilato le restanti sezioni della scheda Internet) costruire il "
        "catalogo e aggiornare il sito",
        "2) Visitare il sito (online, non in anteprima) e provare a effettuare una ricerca. Se la "
        "ricerca funziona passare al punto 3, altrimenti ripetere il punto 1 ma selezionando la "
        "seconda opzione della casella a discesa",
        "3) Provare a inviare il modulo di richiesta informazioni sul sito; se viene restituita una "
        "pagina di errore, cambiare l'impostazione relativa a Sendmail, ricostruire il negozio e "
        "aggiornare il sito. Se invece l'ordine viene inviato, la configurazione è corretta."};
    // Shows texts[0] to texts[7]. The count is written out, so a paragraph added above needs it
    // raised too.
    for (int i = 0; i < 8; ++i) {
        // The literals hold accented letters, so they are read as UTF-8.
        auto* l = new QLabel(QString::fromUtf8(texts[i]), body);
        // Names run from lblInfoPerl(0) to lblInfoPerl(7) in text order.
        l->setObjectName(QStringLiteral("lblInfoPerl(%1)").arg(i));
        l->setWordWrap(true);
        // The third paragraph, which says wrong paths keep the catalogue from working, reuses the
        // title's bold font.
        if (i == 2)
            l->setFont(bold);
        v->addWidget(l);
    }
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, OK is pressed by Enter from anywhere in the dialog.
    cmdOK->setDefault(true);
    // A line of some 60 characters, as far as the screen allows.
    body->setMinimumWidth(qMin(title->fontMetrics().averageCharWidth() * 60,
                               screenfit::availableArea(this).width() * 4 / 5));
    // Stretch 1 gives all spare height to the scrolling text; OK gets none and stays centred under
    // it.
    all->addWidget(screenfit::scrolling(body, this), 1);
    all->addWidget(cmdOK, 0, Qt::AlignHCenter);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}
