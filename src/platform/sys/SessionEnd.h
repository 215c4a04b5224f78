#pragma once
// The end of the desktop session seen by the program: SIGTERM (logout, shutdown), SIGHUP (the
// terminal it was started from closed), SIGINT; and the session manager's request to save, which
// is no end: the desktop asks it at every checkpoint of the session as well as before a logout
// (after which it ends the program on its own), so the program saves and goes on.
// The signal handler only writes the signal's number into a pipe; the event loop reads it and
// calls the program back, so nothing but the pipe is touched inside the handler.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace orv::sys {

class SessionEnd : public QObject {
public:
    // cause names in Italian what ended the session ("terminale chiuso, SIGHUP").
    using Handler = std::function<void(const QString& cause)>;

    // Catches the three signals (handler) and the save request (checkpoint) while the object
    // lives; the dispositions before it are put back by the destructor. One at a time in a
    // process.
    explicit SessionEnd(Handler handler, std::function<void()> checkpoint = {}, QObject* parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // Whether the pipe and the handlers are in place.
    bool isActive() const { return active_; }

private:
    void readPipe();

    Handler handler_;
    std::function<void()> checkpoint_;
    QSocketNotifier* notifier_ = nullptr;
    bool active_ = false;
};

} // namespace orv::sys
