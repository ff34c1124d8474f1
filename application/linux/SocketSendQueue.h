#pragma once
// What a connected socket's kernel still holds for its peer: bytes not sent yet, and bytes sent that the peer has
// not acknowledged. A client that reads nothing leaves the replies it did not take there once its own receive
// buffer is full; the process's own buffers then hold nothing, yet the connection holds the bytes all the same.

#include <QtGlobal>

// The count for the socket's descriptor; 0 when it is no TCP socket or the kernel does not tell.
qint64 kernelUnsentBytes(qintptr descriptor);
