# Sourced first by every script: runs the script again with a fixed address layout, which every program that
# it starts inherits.
#
# Debian builds Wine without its preloader, so the kernel may place a new process's heap over the pages just
# below 2 GiB that every Windows process needs. Wine then ends at once with status 1 and, with its messages
# off, says nothing. Without address randomisation the heap begins just above Wine's loader, far below them.
# Where the system does not allow that, the scripts run as they are.
if (((0x$(</proc/self/personality) & 0x40000) == 0)) && setarch -R true 2>/dev/null; then
    exec setarch -R "$0" "$@"
fi
