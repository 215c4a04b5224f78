#pragma once
// The port through which headless code talks to the person: message boxes and the folder chooser.
// The Qt form is ui/MessaggiQt; tests use tests/support/ScriptedMessaggi.h.
// Boxes carry no title of their own (the implementation shows the program's name).
#include <QString>

namespace orv::sys {

class Messaggi {
public:
    enum class Icon { Information, Warning, Question, Critical };
    enum class Button { Yes, No, Ok, Cancel };

    virtual ~Messaggi() = default;

    // A box with an OK button only.
    virtual void show(Icon icon, const QString& text) = 0;
    // Yes/No; defaultButton is Button::Yes or Button::No. True for Yes (the close box answers No).
    virtual bool askYesNo(const QString& text, Button defaultButton,
                          Icon icon = Icon::Question) = 0;
    // OK/Cancel; defaultButton is Button::Ok or Button::Cancel. True for OK.
    virtual bool askOkCancel(const QString& text, Button defaultButton = Button::Ok,
                             Icon icon = Icon::Warning) = 0;
    // Folder chooser: the chosen folder's full path, or empty when cancelled.
    virtual QString chooseFolder(const QString& prompt, const QString& initialFolder) = 0;

    void information(const QString& text) { show(Icon::Information, text); }
    void warning(const QString& text) { show(Icon::Warning, text); }
    void critical(const QString& text) { show(Icon::Critical, text); }
};

} // namespace orv::sys
