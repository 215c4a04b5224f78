/*
 * Builds at run time the layout of a text editor dialog and the globe that marks a per-language
 * text. buildTextDialog puts, from top to bottom, a wrapping explanation, a group box with the
 * globe, an optional label and a plain-text field, and a row of buttons. It returns the field and
 * the buttons. Only Annulla is connected (to reject), so the caller decides what OK does.
 */
#include "ui/TextDialog.h"

#include "widgets/AccessibleNames.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QLabel* multilingualMarker(QWidget* parent)
{
    QPixmap globe(16, 16);
    // A transparent fill, so only the drawn globe shows on the label.
    globe.fill(Qt::transparent);
    {
        QPainter p(&globe);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 90, 160), 1.2));
        p.setBrush(QColor(200, 225, 250));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        // An outer circle, a narrow ellipse as the meridian, and a horizontal line as the equator.
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    }
    auto* multi = new QLabel(parent);
    multi->setPixmap(globe);
    multi->setObjectName(QStringLiteral("imgMultilingua"));
    multi->setToolTip(QStringLiteral("Testo della lingua in modifica"));
    return multi;
}

TextDialogParts buildTextDialog(QDialog* dialog, const QString& explanation, const QString& frame,
                                const QString& fieldLabel, const QString& fieldName)
{
    TextDialogParts parts;
    // Removes the title bar's context help button, which this dialog does not use.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* v = new QVBoxLayout(dialog);
    auto* intro = new QLabel(explanation, dialog);
    intro->setWordWrap(true);
    v->addWidget(intro);
    auto* box = new QGroupBox(frame, dialog);
    auto* b = new QVBoxLayout(box);
    auto* head = new QHBoxLayout;
    QLabel* multi = multilingualMarker(box);
    head->addWidget(multi);
    // An empty fieldLabel means no label: the marker stands alone and the frame's title names the
    // field.
    QLabel* label = fieldLabel.isEmpty() ? nullptr : new QLabel(fieldLabel, box);
    if (label)
        head->addWidget(label);
    head->addStretch();
    b->addLayout(head);
    parts.text = new QPlainTextEdit(box);
    parts.text->setObjectName(fieldName);
    if (label) {
        label->setBuddy(parts.text);
        parts.text->setAccessibleName(fieldLabel.trimmed());
    }
    parts.text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A mail's text has no use for tab characters: Tab moves on, as in every other field.
    parts.text->setTabChangesFocus(true);
    // Said by its label, or by its frame where it has none.
    parts.text->setAccessibleName(accessible::spoken(fieldLabel.isEmpty() ? frame : fieldLabel));
    b->addWidget(parts.text);
    // Stretch factor 1 gives the frame, and so the text field, all the height left over when the
    // dialog grows.
    v->addWidget(box, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    parts.buttons = addDialogButtons(dialog, row, {});
    v->addLayout(row);
    // Only Annulla is wired here; OK is left to the caller through parts.buttons.
    QObject::connect(parts.buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->resize(520, 380);
    return parts;
}
