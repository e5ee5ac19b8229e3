#include "app/Credit.h"

namespace app {

QString CreditText()
{
    return QStringLiteral("-设计制作 Quillon 开发组");
}

} // namespace app
