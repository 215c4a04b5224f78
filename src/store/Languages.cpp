#include "store/Languages.h"

#include "platform/db/RecordCursor.h"

namespace orv::store {

namespace {
LanguageView* g_view = nullptr;
}

void setLanguageView(LanguageView* view) { g_view = view; }
LanguageView* languageView() { return g_view; }

void LeggiLingue() {}
void SalvaLingue() {}
void AggiornaMenuLingue() {}
void CambiaLingua(int) {}

int countLanguages(const QString&, const QString&, const QString&) { return 1; }

QString LanguageSelect::sql() const { return {}; }
void LanguageSelect::applyTo(orv::db::RecordCursor&) const {}

LanguageSelect SelectLingua(const QString& table, const QVariant&, const QString&,
                            const QVariantList& params)
{
    LanguageSelect s;
    s.table = table;
    s.params = params;
    return s;
}

QString CampoLingua(const QString& column) { return column; }

}  // namespace orv::store
