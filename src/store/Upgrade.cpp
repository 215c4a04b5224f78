#include "store/Upgrade.h"

namespace orv::store {

void AggiornaDatabase(const QString& folder)
{
    AggiornaDBLingue(folder);
}

void AggiornaDBLingue(const QString&)
{
}

}  // namespace orv::store
