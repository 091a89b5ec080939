#include "app/Icon.h"

#include <QIcon>

// The images live in a static library, whose resource registration the
// linker would otherwise drop.
static void registerIconResources()
{
    Q_INIT_RESOURCE(icons);
}

QIcon programIcon()
{
    registerIconResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/zepatone-32.png"));
    icon.addFile(QStringLiteral(":/icons/zepatone-16.png"));
    return icon;
}
