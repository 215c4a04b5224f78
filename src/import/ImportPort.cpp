/*
 * Sends every import's window calls to one registered port, or else to a built-in port that shows
 * nothing, ignores progress calls and cancels the edition, option and company choices.
 */
#include "import/ImportPort.h"

namespace orv::importing {

namespace {

class QuietPort : public ImportPort {
public:
    std::optional<int> chooseEdition() override { return std::nullopt; }
    QString chooseOptions(bool) override { return {}; }
    void setBusy(bool) override {}
    void showProgress() override {}
    void setStep(const QString&) override {}
    void setRange(int) override {}
    void advance(int) override {}
    void closeProgress() override {}
    std::optional<qint32> chooseCompany(const QList<Company>&) override { return std::nullopt; }
};

QuietPort g_quiet;
// Not owned: whatever setImportPort stores must stay alive until it is replaced or cleared.
ImportPort* g_port = nullptr;

}  // namespace

ImportPort& importPort()
{
    return g_port ? *g_port : g_quiet;
}

void setImportPort(ImportPort* port)
{
    g_port = port;
}

}  // namespace orv::importing
