/*
 * Tracks what a dialog's controls changed since it opened and keeps unsaved values across starts.
 * noteShownValues stores each tracked control's value in a dynamic property as the dialog shows.
 * typedInDialog compares the controls against those properties, and against the modified flags of
 * the text fields, to produce lines such as Finestra "X", "Campo": value. keepUnsavedValues
 * appends a dated block to a file in the program folder, and tellUnsavedValues shows the whole
 * file in one warning at the next start, then removes it.
 */
#include "ui/UnsavedValues.h"

#include "platform/sys/Messaggi.h"
#include "platform/sys/ProgramFolder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>

namespace {

// What a choice held when its dialog was shown, and the mark of a list that is the dialog's choice.
constexpr char kShownProperty[] = "orvValoreMostrato";
// Only item views given this property by markAsChoice are tracked; other lists are ignored.
constexpr char kChoiceProperty[] = "orvScelta";

QString unsavedFile()
{
    return QDir(orv::sys::programFolder()).filePath(QString::fromLatin1(kUnsavedValuesFile));
}

QString currentChoice(const QAbstractItemView& view)
{
    // A view with no current item counts as an empty choice.
    return view.currentIndex().isValid() ? view.currentIndex().data().toString() : QString();
}

QString buttonCaption(const QAbstractButton& button)
{
    QString caption = button.text();
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    // Mnemonic ampersands are dropped. A button with no text, such as one with only an icon, is
    // named by its tooltip.
    return caption.isEmpty() ? button.toolTip().trimmed() : caption;
}

} // namespace

void noteShownValues(QWidget& dialog)
{
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->isCheckable())
            b->setProperty(kShownProperty, b->isChecked());
    for (QComboBox* c : dialog.findChildren<QComboBox*>())
        c->setProperty(kShownProperty, c->currentText());
    for (QAbstractItemView* v : dialog.findChildren<QAbstractItemView*>())
        if (v->property(kChoiceProperty).toBool())
            v->setProperty(kShownProperty, currentChoice(*v));
}

void markAsChoice(QAbstractItemView* view)
{
    view->setProperty(kChoiceProperty, true);
}

// The dialog's own Annulla drops what it holds, so it is named at the next start instead.
QStringList typedInDialog(const QWidget& dialog, int longest)
{
    QString title = dialog.windowTitle();
    // The program's title prefix is dropped, so "Brenvalo - Contatti" becomes "Contatti".
    title.remove(QStringLiteral("Brenvalo - "));
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    QStringList lines;
    // Naming order: the given name or else the accessible name, but a label that has the field as
    // buddy replaces either. The enclosing group box's title is used only when the name is still
    // empty.
    const auto add = [&](const QWidget* field, const QString& value, QString name = {}) {
        if (name.isEmpty())
            name = field->accessibleName();
        for (const QLabel* label : labels)
            if (label->buddy() == field)
                name = label->text().remove(QLatin1Char('&')).trimmed();
        // Else the frame it stands in.
        for (const QWidget* w = field->parentWidget(); name.isEmpty() && w && w != &dialog; w = w->parentWidget())
            if (const auto* box = qobject_cast<const QGroupBox*>(w))
                name = box->title().remove(QLatin1Char('&')).trimmed();
        // A trailing colon is dropped: "Oggetto:" becomes "Oggetto".
        if (name.endsWith(u':'))
            name.chop(1);
        QString shown = value.simplified();
        // With longest 40, a 60-character value shows its first 40 characters followed by "...".
        if (shown.size() > longest)
            shown = shown.left(longest) + QStringLiteral("...");
        lines << QStringLiteral("Finestra \"%1\"").arg(title)
                     + (name.isEmpty() ? QString() : QStringLiteral(", \"%1\"").arg(name))
                     + QStringLiteral(": %1 (la finestra era aperta)").arg(shown);
    };
    const auto changed = [](const QWidget* w, const QVariant& now) {
        const QVariant shown = w->property(kShownProperty);
        // A control with no recorded value, such as one made after the dialog showed, never counts
        // as changed.
        return shown.isValid() && shown != now;
    };
    for (const QLineEdit* e : dialog.findChildren<QLineEdit*>()) {
        // An editable list's text is named as the list's.
        const auto* combo = qobject_cast<const QComboBox*>(e->parentWidget());
        // The text field inside a tracked combo box is skipped; the combo box reports it in its
        // own loop.
        if (combo && combo->property(kShownProperty).isValid())
            continue;
        // A password is never written anywhere.
        if (e->isModified() && !e->isReadOnly() && e->echoMode() == QLineEdit::Normal)
            add(e, e->text());
    }
    for (const QPlainTextEdit* e : dialog.findChildren<QPlainTextEdit*>())
        if (e->document()->isModified() && !e->isReadOnly())
            add(e, e->toPlainText());
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
        if (!b->isCheckable() || !changed(b, b->isChecked()))
            continue;
        // Of options that exclude each other the one now chosen names the change.
        if (b->autoExclusive() || (b->group() && b->group()->exclusive())) {
            if (b->isChecked())
                add(b, buttonCaption(*b));
        } else
            add(b, b->isChecked() ? QStringLiteral("sì") : QStringLiteral("no"), buttonCaption(*b));
    }
    for (const QComboBox* c : dialog.findChildren<QComboBox*>())
        if (changed(c, c->currentText()))
            add(c, c->currentText());
    for (const QAbstractItemView* v : dialog.findChildren<QAbstractItemView*>())
        if (v->property(kChoiceProperty).toBool() && changed(v, currentChoice(*v)))
            add(v, currentChoice(*v));
    return lines;
}

bool keepUnsavedValues(const QString& catalogue, const QString& cause, const QStringList& lines,
                       const QDateTime& when)
{
    const QString path = unsavedFile();
    QByteArray text;
    if (QFile earlier(path); earlier.open(QIODevice::ReadOnly))
        text = earlier.readAll();  // an earlier end not told yet stays
    // A newline is added when missing, so the new block starts on its own line.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    // The block starts "Catalogo <folder>, dd/MM/yyyy HH:mm (cause):" and each value follows on a
    // line indented by two spaces. An invalid time is replaced by the current one.
    text += QStringLiteral("Catalogo %1, %2 (%3):\n")
                .arg(QDir::toNativeSeparators(catalogue),
                     (when.isValid() ? when : QDateTime::currentDateTime()).toString(QStringLiteral("dd/MM/yyyy HH:mm")), cause)
                .toUtf8();
    for (const QString& line : lines)
        text += QStringLiteral("  %1\n").arg(line).toUtf8();
    QSaveFile file(path);
    // A medium where no temporary file can be made beside it is still written.
    file.setDirectWriteFallback(true);
    // The commit makes the new text replace the file whole; any failed step answers false.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

void tellUnsavedValues(orv::sys::Messaggi& messaggi)
{
    const QString path = unsavedFile();
    QFile file(path);
    // No file means nothing is left to tell.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    // A file holding only whitespace gives no warning but is still removed.
    if (!text.isEmpty())
        messaggi.warning(QStringLiteral("Brenvalo è stato chiuso dal sistema senza poter salvare "
                                        "questi valori (tra parentesi il motivo):\n\n%1\n\n"
                                        "Se servono, digitarli di nuovo nei campi indicati.")
                             .arg(text));
    // The file is removed once it has been read, so each value is told at one start only.
    QFile::remove(path);
}
