#include "foundation/system/ComNotifier.h"

#include "foundation/Tracer.h"

namespace
{
constexpr Tracer Log{L"Com Notifier"};

enum class NotificationType : int32_t
{
    MachineVariableChanged = 1,
};
} // namespace

ComNotifier& ComNotifier::getInstance()
{
    static constinit ComNotifier instance;
    return instance;
}

void ComNotifier::Notify() const
{
    Log.info(L"Notify called for type ", NotificationType::MachineVariableChanged);
    if (const ChangeNotifyCallback callback = callback_)
        callback(static_cast<int32_t>(NotificationType::MachineVariableChanged));
}
