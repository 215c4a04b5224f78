#include "generator/Menus.h"

namespace orv::generator {

void CaricaClFile(BuildContext& ctx)
{
    ctx.menu.loaded = false;
}

QString CatLink(const BuildContext&, const QString&, bool)
{
    return {};
}

QString CatMenu(const BuildContext&, const QString&, bool)
{
    return {};
}

void CatEsplora(const BuildContext&, const QString&, const QString&, const QString&, QString&,
                QString&)
{
}

QString CatLinkRep(const BuildContext&, const QString&)
{
    return {};
}

QString MakePercorsoTitolo(const BuildContext&, const QString&)
{
    return {};
}

QString MakeSottoreparti(const BuildContext&, const QString&)
{
    return {};
}

}  // namespace orv::generator
