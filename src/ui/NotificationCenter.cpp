/*
 * A single centre is created on first use and never deleted; post only emits posted.
 */
#include "ui/NotificationCenter.h"

NotificationCenter& NotificationCenter::instance()
{
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    emit posted(name, object);
}
