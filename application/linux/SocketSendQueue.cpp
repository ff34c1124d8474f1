/*
 * Asks the kernel for the socket's outgoing queue and answers 0 on any failure.
 */
#include "linux/SocketSendQueue.h"

#include <sys/ioctl.h>

#include <linux/sockios.h>

qint64 kernelUnsentBytes(qintptr descriptor)
{
    if (descriptor < 0)
        return 0;
    int unsent = 0;
    if (::ioctl(int(descriptor), SIOCOUTQ, &unsent) != 0 || unsent < 0)
        return 0;
    return unsent;
}
