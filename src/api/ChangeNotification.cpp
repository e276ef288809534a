#include "DorAgentComDll.h"
#include "foundation/system/ComNotifier.h"

void RegisterNotification(ChangeNotifyCallback callback)
{
    ComNotifier::getInstance().setCallback(callback);
}

void UnregisterNotification()
{
    ComNotifier::getInstance().setCallback(nullptr);
}
