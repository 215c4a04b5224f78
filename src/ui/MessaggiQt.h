#pragma once
// The Messaggi port on Qt message boxes and the folder dialog.
#include "platform/sys/Messaggi.h"

#include <QPointer>

class QWidget;

class MessaggiQt : public orv::sys::Messaggi {
public:
    explicit MessaggiQt(QWidget* parent = nullptr);

    // The window the boxes belong to (the main window once it exists).
    void setParent(QWidget* parent);

    void show(Icon icon, const QString& text) override;
    bool askYesNo(const QString& text, Button defaultButton, Icon icon = Icon::Question) override;
    bool askOkCancel(const QString& text, Button defaultButton = Button::Ok,
                     Icon icon = Icon::Warning) override;
    QString chooseFolder(const QString& prompt, const QString& initialFolder) override;

private:
    QPointer<QWidget> parent_;
};
